#pragma once
// The report: boundary conditions, the tables of every quasi-normal and the machine's
// performance.

#include <ostream>

#include "quorl.hpp"

namespace quorl {

// Which copy of the report is written. The screen's carries none of the warnings that qualify
// the report: the screen has them already, each when it arises. The file's carries them, in the
// same records, where they stand on the screen: the warning on a final state that is no solution
// right after the title line, the one on an efficiency without meaning after the report's closing
// records.
enum class report_copy { screen, file };

// Writes the complete report to `out`. For a final state that is no solution (`fault` not
// empty), a value that a model cannot give is shown as NaN instead of ending the report.
void quorl_print_report(std::ostream& out, const solution_fault_t& fault, report_copy copy);

}  // namespace quorl

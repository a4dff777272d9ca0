#pragma once
// The report: boundary conditions, the tables of every quasi-normal and the machine's
// performance.

#include <ostream>

namespace quorl {

// Writes the complete report to `out`. `solution`: false for a final state that is no solution,
// where a value that a model cannot give is shown as NaN instead of ending the report.
void quorl_print_report(std::ostream& out, bool solution);

}  // namespace quorl

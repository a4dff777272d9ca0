// The CoolProp gas model, bound through the job file's `library` key to the stand-in library
// built under tests/lib/coolprop_standin (and, when QUORL_COOLPROP_LIBRARY names one, to a real
// CoolProp library).

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "thermo_coolprop.hpp"

namespace {

using quorl::thermo_coolprop_t;
using quorl::test::parse_toml;

// The stand-in's own functions, from the same loaded copy that the gas model binds to.
struct standin_t {
    // Turns an input pair name into the code that last_call reports, so expectations compare codes
    // and not names.
    long (*input_pair_index)(const char*);
    // Turns an output name into the code that last_call reports.
    long (*param_index)(const char*);
    // The test uses this to make one name unknown to the library; nullptr lifts the refusal.
    void (*refuse_name)(const char*);
    // The test uses this to make fetching the named output fail after a successful update; nullptr
    // lifts it.
    void (*fail_output)(const char*);
    // With a nonzero code, later failures leave the message buffer unwritten and return that code;
    // 0 turns this off.
    void (*fail_unwritten)(long);
    // Reads back the state handle, input pair, both inputs, output and value of the library's
    // latest call.
    void (*last_call)(long*, long*, double*, double*, long*, double*);
    // The backend name of a state handle, so a test can tell which state answered.
    const char* (*backend_of)(long);
    // How many states the library has made so far; tests compare differences, never absolute
    // values.
    long (*state_count)();
};

// A missing symbol records a non-fatal failure and yields a null pointer of type F.
template <class F>
F symbol(void* handle, const char* name) {
    void* s = dlsym(handle, name);
    if (s == nullptr) ADD_FAILURE() << "stand-in lacks " << name;
    return reinterpret_cast<F>(s);
}

// The library is loaded once per process and never closed. Because dlopen hands back the same
// loaded copy for the same path, the settings made through these hooks reach the calls the gas
// model makes.
const standin_t& standin() {
    static const standin_t hooks = [] {
        void* handle = dlopen(QUORL_COOLPROP_STANDIN, RTLD_LAZY);
        if (handle == nullptr) ADD_FAILURE() << "cannot load " << QUORL_COOLPROP_STANDIN;
        return standin_t{
            symbol<long (*)(const char*)>(handle, "get_input_pair_index"),
            symbol<long (*)(const char*)>(handle, "get_param_index"),
            symbol<void (*)(const char*)>(handle, "standin_refuse_name"),
            symbol<void (*)(const char*)>(handle, "standin_fail_output"),
            symbol<void (*)(long)>(handle, "standin_fail_unwritten"),
            symbol<void (*)(long*, long*, double*, double*, long*, double*)>(handle, "standin_last_call"),
            symbol<const char* (*)(long)>(handle, "standin_backend_of"),
            symbol<long (*)()>(handle, "standin_state_count"),
        };
    }();
    return hooks;
}

// Makes a TOML basic string: quotes and backslashes get a backslash, so a\b becomes "a\\b".
std::string quoted(std::string_view text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// A job file's thermo table whose coolprop table holds `keys` (TOML lines).
toml::table thermo_table(const std::string& keys) {
    // The coolprop keys sit under [thermo.coolprop], and the returned copy is the thermo table,
    // which is what the gas factory takes.
    toml::table root = parse_toml("[thermo]\nmodel = \"coolprop\"\n[thermo.coolprop]\n" + keys);
    return *root["thermo"].as_table();
}

// Library, fluid and backend values are quoted as they are, blanks included.
toml::table thermo_table(std::string_view library, std::string_view fluid, std::string_view backend) {
    return thermo_table("library = " + quoted(library) + "\nfluid = " + quoted(fluid) + "\nbackend = " +
                        quoted(backend) + "\n");
}

// The factory returns the base type; the test needs the derived one for fluid() and backend().
std::unique_ptr<thermo_coolprop_t> new_gas(const toml::table& thermo) {
    std::unique_ptr<quorl::thermo_t> gas = quorl::new_thermo_coolprop_t(thermo);
    auto* coolprop = dynamic_cast<thermo_coolprop_t*>(gas.get());
    EXPECT_NE(coolprop, nullptr);
    // Ownership moves to the derived pointer, so only that pointer deletes the object.
    gas.release();
    return std::unique_ptr<thermo_coolprop_t>(coolprop);
}

// Clears the binding and every hook setting before and after each test, so that one test's
// library, refused name or forced failure cannot reach the next.
class coolprop_test : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear() {
        quorl::reset_coolprop_binding_for_tests();
        standin().refuse_name(nullptr);
        standin().fail_output(nullptr);
        standin().fail_unwritten(0);
    }
};

// The tolerance is relative: expected 300 with 1e-13 allows 3e-11; an expected value of 0 must
// then match exactly.
void expect_rel(double actual, double expected, double tolerance) {
    EXPECT_NEAR(actual, expected, std::abs(expected) * tolerance) << "expected " << expected;
}

TEST_F(coolprop_test, air_properties_come_from_the_library_that_the_job_file_names) {
    // Trailing blanks of every name are trimmed before they reach the loader and the library;
    // the stand-in knows only the exact names.
    const auto gas = new_gas(thermo_table(std::string(QUORL_COOLPROP_STANDIN) + "   ", "Air  ", "HEOS "));
    // The gas keeps the names exactly as configured, trailing blanks and all.
    EXPECT_EQ(gas->fluid(), "Air  ");
    EXPECT_EQ(gas->backend(), "HEOS ");

    const double p = 1.0e5;
    const double T = 300.0;
    // An ideal gas with 287 J/(kg K): 1e5 / (287 * 300) = 1.16144 kg/m3.
    const double rho = p / (287.0 * T);
    EXPECT_DOUBLE_EQ(gas->density_pt(p, T), rho);
    EXPECT_NEAR(gas->sound_speed_pt(p, T), 347.1887, 1e-4);
    EXPECT_NEAR(gas->viscosity_pt(p, T), 1.8459e-05, 1e-9);
    EXPECT_EQ(gas->specific_heat_pressure_pt(p, T), 1004.5);
    EXPECT_EQ(gas->prandtl_pt(p, T), 0.72);

    const double h = gas->enthalpy_pt(p, T);
    const double s = gas->entropy_pt(p, T);
    // With cp = 1004.5, h = 1004.5 * 300 = 301350 J/kg, so enthalpy is zero at 0 K in this
    // library.
    EXPECT_DOUBLE_EQ(h, 1004.5 * T);
    // Each inverse operation must return the pressure, temperature, enthalpy, entropy or density
    // that the forward calls started from.
    expect_rel(gas->temperature_hp(h, p), T, 1e-13);
    expect_rel(gas->temperature_ps(p, s), T, 1e-13);
    expect_rel(gas->pressure_hs(h, s), p, 1e-12);
    expect_rel(gas->pressure_st(s, T), p, 1e-12);
    expect_rel(gas->entropy_hp(h, p), s, 1e-13);
    expect_rel(gas->enthalpy_ps(p, s), h, 1e-13);
    expect_rel(gas->density_hp(h, p), rho, 1e-13);
    expect_rel(gas->density_ps(p, s), rho, 1e-13);
    expect_rel(gas->density_hs(h, s), rho, 1e-12);
}

TEST_F(coolprop_test, every_operation_reaches_the_library_as_its_name_spells) {
    using op_t = std::function<double(const thermo_coolprop_t&, double, double)>;
    // One operation per row: how to call it, the input pair and output it must use, the prefix of
    // its fetch error, and whether it is answered by the HEOS state rather than the configured
    // one.
    struct row_t {
        const char* operation;
        op_t call;
        const char* pair;
        const char* param;
        const char* fetch_error;
        bool heos;
    };
    const char* density = "Error getting density from AbstractState object: ";
    const char* entropy = "Error getting entropy from AbstractState object: ";
    const char* enthalpy = "Error getting enthalpy from AbstractState object: ";
    const char* temperature = "Error getting temperature from AbstractState object: ";
    const char* pressure = "Error getting pressure from AbstractState object: ";
    const std::vector<row_t> rows = {
        {"density_hp", [](auto& g, double a, double b) { return g.density_hp(a, b); }, "HmassP_INPUTS", "Dmass",
         density, false},
        {"density_pt", [](auto& g, double a, double b) { return g.density_pt(a, b); }, "PT_INPUTS", "Dmass",
         density, false},
        {"density_ps", [](auto& g, double a, double b) { return g.density_ps(a, b); }, "PSmass_INPUTS", "Dmass",
         density, false},
        {"entropy_hp", [](auto& g, double a, double b) { return g.entropy_hp(a, b); }, "HmassP_INPUTS", "Smass",
         entropy, false},
        {"enthalpy_pt", [](auto& g, double a, double b) { return g.enthalpy_pt(a, b); }, "PT_INPUTS", "Hmass",
         enthalpy, false},
        {"entropy_pt", [](auto& g, double a, double b) { return g.entropy_pt(a, b); }, "PT_INPUTS", "Smass",
         entropy, false},
        {"prandtl_pt", [](auto& g, double a, double b) { return g.prandtl_pt(a, b); }, "PT_INPUTS", "Prandtl",
         "Error getting Prandtl number from AbstractState object: ", false},
        {"specific_heat_pressure_pt", [](auto& g, double a, double b) { return g.specific_heat_pressure_pt(a, b); },
         "PT_INPUTS", "Cpmass", "Error getting specific heat from AbstractState object: ", false},
        {"sound_speed_pt", [](auto& g, double a, double b) { return g.sound_speed_pt(a, b); }, "PT_INPUTS",
         "speed_of_sound", "Error getting sound speed from AbstractState object: ", false},
        {"pressure_hs", [](auto& g, double a, double b) { return g.pressure_hs(a, b); }, "HmassSmass_INPUTS", "P",
         pressure, true},
        {"viscosity_pt", [](auto& g, double a, double b) { return g.viscosity_pt(a, b); }, "PT_INPUTS",
         "viscosity", "Error getting viscosity from AbstractState object: ", false},
        {"temperature_ps", [](auto& g, double a, double b) { return g.temperature_ps(a, b); }, "PSmass_INPUTS",
         "T", temperature, false},
        {"temperature_hp", [](auto& g, double a, double b) { return g.temperature_hp(a, b); }, "HmassP_INPUTS",
         "T", temperature, false},
        {"enthalpy_ps", [](auto& g, double a, double b) { return g.enthalpy_ps(a, b); }, "PSmass_INPUTS", "Hmass",
         enthalpy, false},
        {"pressure_st", [](auto& g, double a, double b) { return g.pressure_st(a, b); }, "SmassT_INPUTS", "P",
         pressure, false},
        {"density_hs", [](auto& g, double a, double b) { return g.density_hs(a, b); }, "HmassSmass_INPUTS",
         "Dmass", density, false},
    };
    // Physical argument pairs, each with two different values, per input pair.
    const auto arguments = [](std::string_view pair) -> std::pair<double, double> {
        // Any pair not named here falls through to the SmassT values.
        if (pair == "HmassP_INPUTS") return {3.1e5, 1.2e5};
        if (pair == "HmassSmass_INPUTS") return {3.1e5, 2450.0};
        if (pair == "PSmass_INPUTS") return {1.2e5, 2450.0};
        if (pair == "PT_INPUTS") return {1.2e5, 310.0};
        return {2450.0, 310.0};  // SmassT_INPUTS
    };

    // The configured backend is STANDIN, so a row answered by HEOS shows up in backend_of.
    const auto gas = new_gas(thermo_table(QUORL_COOLPROP_STANDIN, "Air", "STANDIN"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        const auto [a, b] = arguments(row.pair);
        const double result = row.call(*gas, a, b);

        long handle = -1, pair = -1, param = -1;
        double value1 = 0.0, value2 = 0.0, value = 0.0;
        // The library's own record of the call shows the gas passed its arguments in order and
        // returned the value unchanged.
        standin().last_call(&handle, &pair, &value1, &value2, &param, &value);
        ASSERT_NE(standin().backend_of(handle), nullptr);
        // Only pressure_hs goes to the HEOS state; every other operation uses the configured
        // STANDIN state.
        EXPECT_STREQ(standin().backend_of(handle), row.heos ? "HEOS" : "STANDIN");
        EXPECT_EQ(pair, standin().input_pair_index(row.pair));
        EXPECT_EQ(value1, a);
        EXPECT_EQ(value2, b);
        EXPECT_EQ(param, standin().param_index(row.param));
        EXPECT_EQ(result, value);
        // Rules out an output that was never written: a result of 0 would equal a value left at 0.
        EXPECT_NE(result, 0.0);

        // A successful update followed by a failed output still ends the run.
        standin().fail_output(row.param);
        // The message is the row's fetch prefix followed by the library's own text.
        EXPECT_STOP(row.call(*gas, a, b), std::string(row.fetch_error) + "Output " + row.param + " not available");
        // The buffer still holds that message; a refusal the library leaves undescribed gets its code.
        standin().fail_unwritten(3);
        // Code 3 gives its own wording in place of the stale buffer text.
        EXPECT_STOP(row.call(*gas, a, b), std::string(row.fetch_error) +
                                              "(no message: the library cannot describe this error, error code 3)");
        // Both settings are lifted before the next row, which would otherwise fail from the start.
        standin().fail_unwritten(0);
        standin().fail_output(nullptr);
    }

    // A negative pressure fails at the update, before any output is fetched, so the prefix is the
    // update's and not the row's fetch error.
    EXPECT_STOP(gas->density_pt(-1.0e5, 300.0),
                "Error updating AbstractState object: Inputs out of range for PT_INPUTS");
    // The buffer still holds that message, which is not this refusal's.
    standin().fail_unwritten(2);
    // Code 2 gives the wording about the 256-character buffer, so the stale text of the earlier
    // refusal is not shown as this one's.
    EXPECT_STOP(gas->density_pt(-1.0e5, 300.0),
                "Error updating AbstractState object: (no message: it does not fit in the 256-character buffer, "
                "error code 2)");
}

// The STANDIN backend round-trips its own pressure, but pressure_hs must equal what a HEOS gas
// gives for the same h and s. Since that answer differs from p by more than 10 %, it cannot come
// from the STANDIN state.
TEST_F(coolprop_test, pressure_from_enthalpy_and_entropy_comes_from_the_heos_state) {
    const auto standin_air = new_gas(thermo_table(QUORL_COOLPROP_STANDIN, "Air", "STANDIN"));
    const auto heos_air = new_gas(thermo_table(QUORL_COOLPROP_STANDIN, "Air", "HEOS"));
    const double p = 1.0e5;
    const double T = 300.0;
    const double h = standin_air->enthalpy_pt(p, T);
    const double s = standin_air->entropy_pt(p, T);
    // The configured backend inverts its own state; pressure_hs answers as the HEOS gas does.
    expect_rel(standin_air->pressure_st(s, T), p, 1e-12);
    const double heos_p = standin_air->pressure_hs(h, s);
    EXPECT_EQ(heos_p, heos_air->pressure_hs(h, s));
    // The HEOS answer is consistent with HEOS's own inverse through temperature_hp and
    // pressure_st.
    expect_rel(heos_p, heos_air->pressure_st(s, heos_air->temperature_hp(h, p)), 1e-12);
    EXPECT_GT(std::abs(heos_p - p), 0.1 * p);
}

// Only the first gas object binds the library; later ones reuse that binding whatever their
// library key holds.
TEST_F(coolprop_test, library_is_read_only_for_the_first_gas_object) {
    const long states_before = standin().state_count();
    const auto first = new_gas(thermo_table(QUORL_COOLPROP_STANDIN, "Air", "HEOS"));
    // Once bound, a further gas object neither reads `library` nor needs it to be valid,
    // but gets two new states of its own.
    for (const std::string library_line :
         {"", "library = \"/nonexistent/libCoolProp.so\"\n", "library = 42\n"}) {
        SCOPED_TRACE(library_line);
        const auto gas = new_gas(thermo_table(library_line + "fluid = \"Air\"\nbackend = \"STANDIN\"\n"));
        EXPECT_EQ(gas->backend(), "STANDIN");
        // STANDIN and HEOS states give different densities, so each gas uses its own backend.
        EXPECT_NE(gas->density_pt(1.0e5, 300.0), first->density_pt(1.0e5, 300.0));
    }
    // Two new states per gas object: 2 for the first plus 2 for each of the three loop objects
    // gives 8.
    EXPECT_EQ(standin().state_count() - states_before, 8);
}

TEST_F(coolprop_test, configuration_errors_end_the_run_with_their_messages) {
    const std::string library = "library = " + quoted(QUORL_COOLPROP_STANDIN) + "\n";
    struct row_t {
        std::string keys;
        std::string message;
        // Codes seen here: 2 reports a message too long for the 256-character buffer, 3 one the
        // library cannot describe, and 4 no message without a reason.
        long unwritten = 0;  // the code of failures that leave the library's buffer unwritten
    };
    // Row order matters: the code rows depend on the "Unterminated" row having left its text in
    // the buffer just before them.
    const std::vector<row_t> rows = {
        {"", "coolprop.library not found in thermo table"},
        {"fluid = \"Air\"\nbackend = \"HEOS\"\nlibrary = 42\n", "coolprop.library not found in thermo table"},
        {"library = \"/nonexistent/dir/libCoolProp.so   \"\nfluid = \"Air\"\nbackend = \"HEOS\"\n",
         "Error opening library: /nonexistent/dir/libCoolProp.so"},
        // An empty name would give the program itself, not a library.
        {"library = \"   \"\nfluid = \"Air\"\nbackend = \"HEOS\"\n", "Error opening library: "},
        {library + "backend = \"HEOS\"\n", "coolprop.fluid not found in thermo table"},
        {library + "fluid = true\nbackend = \"HEOS\"\n", "coolprop.fluid not found in thermo table"},
        {library + "fluid = \"Air\"\n", "coolprop.backend not found in thermo table"},
        {library + "fluid = \"Air\"\nbackend = [\"HEOS\"]\n", "coolprop.backend not found in thermo table"},
        {library + "fluid = \"Air\"\nbackend = \"heos\"\n",
         "Error creating AbstractState object: Backend not known: heos"},
        {library + "fluid = \"Water\"\nbackend = \"HEOS\"\n",
         "Error creating AbstractState object: Fluid Water is not known to backend HEOS"},
        {library + "fluid = \"StandinOnly\"\nbackend = \"STANDIN\"\n",
         "Error creating HEOS AbstractState object: Fluid StandinOnly is not known to backend HEOS"},
        // The library fills the whole buffer without a NUL: the message stops at the buffer's end.
        {library + "fluid = \"Unterminated\"\nbackend = \"HEOS\"\n",
         "Error creating AbstractState object: " + std::string(250, 'u')},
        // The library writes no message (the buffer still holds the one of "Unterminated"): its code
        // tells why.
        {library + "fluid = \"Water\"\nbackend = \"HEOS\"\n",
         "Error creating AbstractState object: (no message: it does not fit in the 256-character buffer, error code 2)",
         2},
        {library + "fluid = \"StandinOnly\"\nbackend = \"STANDIN\"\n",
         "Error creating HEOS AbstractState object: (no message: the library cannot describe this error, error code 3)",
         3},
        {library + "fluid = \"Air\"\nbackend = \"heos\"\n",
         "Error creating AbstractState object: (no message, error code 4)", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        // Each row resets the binding so that the library key is read and bound again.
        quorl::reset_coolprop_binding_for_tests();
        standin().fail_unwritten(row.unwritten);
        EXPECT_STOP(quorl::new_thermo_coolprop_t(thermo_table(row.keys)), row.message);
    }
    // Code failures are turned off so the following table rows get the library's messages.
    standin().fail_unwritten(0);

    // The thermo table itself (not a job file's root).
    const std::vector<row_t> tables = {
        {"model = \"coolprop\"\n", "coolprop not found in thermo table"},
        {"coolprop = 3\n", "coolprop not found in thermo table"},
        {"[[coolprop]]\nlibrary = \"x\"\n", "coolprop not found in thermo table"},
        {"[coolprop.library]\n", "coolprop.library not found in thermo table"},
    };
    for (const auto& row : tables) {
        SCOPED_TRACE(row.keys);
        quorl::reset_coolprop_binding_for_tests();
        EXPECT_STOP(quorl::new_thermo_coolprop_t(parse_toml(row.keys)), row.message);
    }
}

TEST_F(coolprop_test, library_without_a_function_cannot_be_used) {
    // Each library lacks one function; binding stops at it and names it.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {QUORL_COOLPROP_STANDIN_WITHOUT_get_input_pair_index, "Error loading function get_input_pair_index"},
        {QUORL_COOLPROP_STANDIN_WITHOUT_get_param_index, "Error loading function get_param_index"},
        {QUORL_COOLPROP_STANDIN_WITHOUT_AbstractState_update, "Error loading function AbstractState_update"},
        {QUORL_COOLPROP_STANDIN_WITHOUT_AbstractState_keyed_output,
         "Error loading function AbstractState_keyed_output"},
        {QUORL_COOLPROP_STANDIN_WITHOUT_AbstractState_factory, "Error loading function AbstractState_factory"},
    };
    for (const auto& [library, message] : rows) {
        SCOPED_TRACE(library);
        quorl::reset_coolprop_binding_for_tests();
        EXPECT_STOP(quorl::new_thermo_coolprop_t(thermo_table(library, "Air", "HEOS")), message);
    }

    // A binding that failed half-way leaves nothing behind: the next gas object binds afresh.
    quorl::reset_coolprop_binding_for_tests();
    EXPECT_STOP(quorl::new_thermo_coolprop_t(thermo_table(QUORL_COOLPROP_STANDIN_WITHOUT_AbstractState_keyed_output,
                                                          "Air", "HEOS")),
                "Error loading function AbstractState_keyed_output");
    const auto gas = new_gas(thermo_table(QUORL_COOLPROP_STANDIN, "Air", "HEOS"));
    EXPECT_DOUBLE_EQ(gas->density_pt(1.0e5, 300.0), 1.0e5 / (287.0 * 300.0));
}

// Each input pair and output name the binding looks up; a refused name stops the binding. Two
// messages use their own wording: "Prandtl number" and "sound_speed".
TEST_F(coolprop_test, unknown_index_names_end_the_binding) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"HmassP_INPUTS", "Error getting input pair index for HmassP_INPUTS"},
        {"HmassSmass_INPUTS", "Error getting input pair index for HmassSmass_INPUTS"},
        {"PSmass_INPUTS", "Error getting input pair index for PSmass_INPUTS"},
        {"PT_INPUTS", "Error getting input pair index for PT_INPUTS"},
        {"SmassT_INPUTS", "Error getting input pair index for SmassT_INPUTS"},
        {"P", "Error getting param index for P"},
        {"T", "Error getting param index for T"},
        {"Dmass", "Error getting param index for Dmass"},
        {"Hmass", "Error getting param index for Hmass"},
        {"Smass", "Error getting param index for Smass"},
        {"viscosity", "Error getting param index for viscosity"},
        {"Prandtl", "Error getting param index for Prandtl number"},
        {"Cpmass", "Error getting param index for Cpmass"},
        {"speed_of_sound", "Error getting param index for sound_speed"},
    };
    for (const auto& [name, message] : rows) {
        SCOPED_TRACE(name);
        quorl::reset_coolprop_binding_for_tests();
        // The binding is reset first so that every name is looked up again, then this one name is
        // refused.
        standin().refuse_name(name);
        EXPECT_STOP(quorl::new_thermo_coolprop_t(thermo_table(QUORL_COOLPROP_STANDIN, "Air", "HEOS")), message);
    }
}

// Needs a real CoolProp library: QUORL_COOLPROP_LIBRARY=/path/to/libCoolProp.so.
TEST_F(coolprop_test, real_library_gives_published_properties_of_air) {
    // The test is skipped unless the variable names a library; an empty value counts as unset.
    const char* library = std::getenv("QUORL_COOLPROP_LIBRARY");
    if (library == nullptr || *library == '\0')
        GTEST_SKIP() << "QUORL_COOLPROP_LIBRARY does not name a CoolProp shared library";
    const auto gas = new_gas(thermo_table(library, "Air", "HEOS"));
    const double p = 1.0e5;
    const double T = 300.0;
    // Published properties of air at 1 bar and 300 K, each within 0.3 %.
    expect_rel(gas->density_pt(p, T), 1.1614, 3e-3);
    expect_rel(gas->specific_heat_pressure_pt(p, T), 1006.5, 3e-3);
    expect_rel(gas->sound_speed_pt(p, T), 347.0, 3e-3);
    // The HEOS state inverts what the configured one gives.
    expect_rel(gas->pressure_hs(gas->enthalpy_pt(p, T), gas->entropy_pt(p, T)), p, 1e-6);
}

}  // namespace

/*
 * Binds at run time to the CoolProp shared library's C interface through dlopen and dlsym, and
 * answers fluid property queries from pairs of known state variables. The first construction loads
 * the library and resolves its update and output functions, its input-pair indices and its
 * parameter indices into one process-wide binding, which every instance then uses. Each instance
 * holds two library state handles for its fluid: one with the configured backend and one with
 * HEOS. Every query sets a state from an input pair, reads one output, and ends the run if either
 * call reports a nonzero error code.
 */
#include "thermo_coolprop.hpp"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "job_file.hpp"
#include "stop.hpp"
#include "strings.hpp"

namespace quorl {

namespace {

// The library's C interface: handles, indices, error codes and buffer lengths are C longs.
using get_index_fn = long (*)(const char* name);
using factory_fn = long (*)(const char* backend, const char* fluid, long* errcode, char* message_buffer,
                            const long buffer_length);
using update_fn = void (*)(const long handle, const long input_pair, const double value1, const double value2,
                           long* errcode, char* message_buffer, const long buffer_length);
using keyed_output_fn = double (*)(const long handle, const long param, long* errcode, char* message_buffer,
                                   const long buffer_length);

// Length passed with the message buffer to each call. library_reason describes error code 2 as a
// message that does not fit in it.
constexpr long buffer_length = 256;

// The process-wide binding: set once by the first construction, never released.
struct coolprop_binding_t {
    // Null means unbound. new_thermo_coolprop_t binds only while it is null.
    void* handle = nullptr;
    update_fn dll_abstractstate_update = nullptr;
    keyed_output_fn dll_abstractstate_keyed_output = nullptr;
    // Input-pair indices, -1 until resolved. The pair's name gives the order of the two values
    // sent with it: HmassP takes h, then p.
    long hp_inputs = -1;
    long hs_inputs = -1;
    long ps_inputs = -1;
    long pt_inputs = -1;
    long st_inputs = -1;
    // Output parameter indices, -1 until resolved.
    long ip = -1;
    long it = -1;
    long idmass = -1;
    long ihmass = -1;
    long ismass = -1;
    long iviscosity = -1;
    long iprandtl = -1;
    long icpmass = -1;
    long isound_speed = -1;
};

// Shared by every instance. It is replaced only by bind_library and by
// reset_coolprop_binding_for_tests.
coolprop_binding_t binding;

// Written by every library call.
long errcode = 0;
// Shared by all calls. library_reason reads whatever the last call left here.
char msgbuffer[buffer_length] = {};

// The buffer, emptied for a library call: the library leaves it unwritten for some refusals,
// which must not be told with an earlier call's message.
char* emptied_buffer() {
    // Clearing the first byte is enough for strnlen to see an empty message when the library
    // writes nothing.
    msgbuffer[0] = '\0';
    return msgbuffer;
}

// Why the library refused the last call: its message, up to its NUL, never beyond the buffer,
// without trailing blanks; where it wrote none, what its error code tells.
std::string library_reason() {
    // strnlen stops at buffer_length, so a buffer with no NUL is still read only within its
    // bounds.
    const std::size_t n = strnlen(msgbuffer, static_cast<std::size_t>(buffer_length));
    const std::string message(trim_right(std::string_view(msgbuffer, n)));
    if (!message.empty()) return message;
    // Codes 2 and 3 get a fixed explanation. Any other code is only quoted.
    if (errcode == 2)
        return "(no message: it does not fit in the " + std::to_string(buffer_length) +
               "-character buffer, error code 2)";
    if (errcode == 3) return "(no message: the library cannot describe this error, error code 3)";
    return "(no message, error code " + std::to_string(errcode) + ")";
}

template <class F>
F lookup_function(void* handle, const char* name) {
    // A name the library does not export ends the run, and the message quotes that name.
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) fatal(std::string("Error loading function ") + name);
    return reinterpret_cast<F>(symbol);
}

// Loads the library named by `library` and looks up its functions and indices, in the order
// whose messages a user sees first. The process-wide binding is replaced only once every step
// has succeeded, so a failed attempt leaves it unbound.
void bind_library(const toml::table& coolprop) {
    std::string library;
    if (get_value(coolprop, "library", library) != stat_success) fatal("coolprop.library not found in thermo table");
    const std::string path(trim_right(library));
    // dlopen takes an empty name for the program itself, which is not a library to bind to.
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY);
    // An empty path and a failed dlopen give the same message.
    if (handle == nullptr) fatal("Error opening library: " + path);

    coolprop_binding_t b;
    b.handle = handle;

    const auto get_input_pair_index = lookup_function<get_index_fn>(handle, "get_input_pair_index");
    // Each name is looked up and its index written through the pointer into b. A negative index
    // means the library did not recognise the name.
    const std::pair<const char*, long*> input_pairs[] = {
        {"HmassP_INPUTS", &b.hp_inputs}, {"HmassSmass_INPUTS", &b.hs_inputs}, {"PSmass_INPUTS", &b.ps_inputs},
        {"PT_INPUTS", &b.pt_inputs},     {"SmassT_INPUTS", &b.st_inputs},
    };
    for (const auto& [name, index] : input_pairs) {
        *index = get_input_pair_index(name);
        if (*index < 0) fatal(std::string("Error getting input pair index for ") + name);
    }

    const auto get_param_index = lookup_function<get_index_fn>(handle, "get_param_index");
    struct param_t {
        const char* name;
        const char* label;  // as the message names it
        long* index;
    };
    // name is what the library is asked for, and label is what a failure message shows: Prandtl
    // appears as "Prandtl number", speed_of_sound as "sound_speed".
    const param_t params[] = {
        {"P", "P", &b.ip},
        {"T", "T", &b.it},
        {"Dmass", "Dmass", &b.idmass},
        {"Hmass", "Hmass", &b.ihmass},
        {"Smass", "Smass", &b.ismass},
        {"viscosity", "viscosity", &b.iviscosity},
        {"Prandtl", "Prandtl number", &b.iprandtl},
        {"Cpmass", "Cpmass", &b.icpmass},
        {"speed_of_sound", "sound_speed", &b.isound_speed},
    };
    for (const auto& param : params) {
        *param.index = get_param_index(param.name);
        if (*param.index < 0) fatal(std::string("Error getting param index for ") + param.label);
    }

    // These two functions serve every query. The factory is not kept here; it is looked up again
    // on each construction.
    b.dll_abstractstate_update = lookup_function<update_fn>(handle, "AbstractState_update");
    b.dll_abstractstate_keyed_output = lookup_function<keyed_output_fn>(handle, "AbstractState_keyed_output");
    // Copies the whole struct, so the process-wide binding is written only at this point.
    binding = b;
}

// Sets `state` to the pair (a, b) and returns the parameter's value as the library gives it.
double evaluate(long state, long input_pair, double a, double b, long param, const char* fetch_error) {
    // The output below is read from the state this update has just set, so the two calls must stay
    // in this order. Both write errcode and the shared buffer, and each is checked before the next
    // step.
    binding.dll_abstractstate_update(state, input_pair, a, b, &errcode, emptied_buffer(), buffer_length);
    if (errcode != 0) fatal("Error updating AbstractState object: " + library_reason());
    const double value =
        binding.dll_abstractstate_keyed_output(state, param, &errcode, emptied_buffer(), buffer_length);
    // fetch_error names the quantity requested, and the library's reason is appended to it.
    if (errcode != 0) fatal(fetch_error + library_reason());
    return value;
}

// Message prefixes shared by the methods that fetch the same quantity from different input pairs.
constexpr const char* density_error = "Error getting density from AbstractState object: ";
constexpr const char* entropy_error = "Error getting entropy from AbstractState object: ";
constexpr const char* enthalpy_error = "Error getting enthalpy from AbstractState object: ";
constexpr const char* temperature_error = "Error getting temperature from AbstractState object: ";
constexpr const char* pressure_error = "Error getting pressure from AbstractState object: ";

}  // namespace

// Takes two state handles already made by the library's factory, plus the fluid and backend names
// as read, with any trailing blanks kept.
thermo_coolprop_t::thermo_coolprop_t(long abstract_state, long heos_abstract_state, std::string fluid,
                                     std::string backend)
    : abstract_state_(abstract_state),
      heos_abstract_state_(heos_abstract_state),
      fluid_(std::move(fluid)),
      backend_(std::move(backend)) {}

// The library is bound only while the binding is empty, so once bound, the library key of a later
// table is not read. fluid and backend are required on every call.
std::unique_ptr<thermo_t> new_thermo_coolprop_t(const toml::table& thermo) {
    const toml::table* coolprop = get_table(thermo, "coolprop");
    if (coolprop == nullptr) fatal("coolprop not found in thermo table");
    if (binding.handle == nullptr) bind_library(*coolprop);

    std::string fluid;
    if (get_value(*coolprop, "fluid", fluid) != stat_success) fatal("coolprop.fluid not found in thermo table");
    std::string backend;
    if (get_value(*coolprop, "backend", backend) != stat_success)
        fatal("coolprop.backend not found in thermo table");

    const auto factory = lookup_function<factory_fn>(binding.handle, "AbstractState_factory");
    // Trailing blanks are dropped from the names sent to the library, while the object keeps the
    // names as read.
    const std::string fluid_name(trim_right(fluid));
    const std::string backend_name(trim_right(backend));
    const long abstract_state =
        factory(backend_name.c_str(), fluid_name.c_str(), &errcode, emptied_buffer(), buffer_length);
    if (errcode != 0) fatal("Error creating AbstractState object: " + library_reason());
    // A second state for the same fluid on the HEOS backend, whatever backend was configured.
    // pressure_hs is the only method that uses it.
    const long heos_abstract_state =
        factory("HEOS", fluid_name.c_str(), &errcode, emptied_buffer(), buffer_length);
    if (errcode != 0) fatal("Error creating HEOS AbstractState object: " + library_reason());

    return std::unique_ptr<thermo_t>(
        new thermo_coolprop_t(abstract_state, heos_abstract_state, std::move(fluid), std::move(backend)));
}

// Returns the binding to its unbound defaults, so the next construction loads and resolves the
// library again.
void reset_coolprop_binding_for_tests() { binding = coolprop_binding_t{}; }

// Enthalpy first, then pressure, in the order of HmassP_INPUTS.
double thermo_coolprop_t::density_hp(double h, double p) const {
    return evaluate(abstract_state_, binding.hp_inputs, h, p, binding.idmass, density_error);
}

// Pressure first, then temperature, in the order of PT_INPUTS.
double thermo_coolprop_t::density_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.idmass, density_error);
}

// Pressure first, then entropy, in the order of PSmass_INPUTS.
double thermo_coolprop_t::density_ps(double p, double s) const {
    return evaluate(abstract_state_, binding.ps_inputs, p, s, binding.idmass, density_error);
}

double thermo_coolprop_t::entropy_hp(double h, double p) const {
    return evaluate(abstract_state_, binding.hp_inputs, h, p, binding.ismass, entropy_error);
}

double thermo_coolprop_t::enthalpy_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.ihmass, enthalpy_error);
}

double thermo_coolprop_t::entropy_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.ismass, entropy_error);
}

double thermo_coolprop_t::prandtl_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.iprandtl,
                    "Error getting Prandtl number from AbstractState object: ");
}

double thermo_coolprop_t::specific_heat_pressure_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.icpmass,
                    "Error getting specific heat from AbstractState object: ");
}

double thermo_coolprop_t::sound_speed_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.isound_speed,
                    "Error getting sound speed from AbstractState object: ");
}

// Sent to the HEOS state, not to the configured one.
double thermo_coolprop_t::pressure_hs(double h, double s) const {
    return evaluate(heos_abstract_state_, binding.hs_inputs, h, s, binding.ip, pressure_error);
}

double thermo_coolprop_t::viscosity_pt(double p, double T) const {
    return evaluate(abstract_state_, binding.pt_inputs, p, T, binding.iviscosity,
                    "Error getting viscosity from AbstractState object: ");
}

double thermo_coolprop_t::temperature_ps(double p, double s) const {
    return evaluate(abstract_state_, binding.ps_inputs, p, s, binding.it, temperature_error);
}

double thermo_coolprop_t::temperature_hp(double h, double p) const {
    return evaluate(abstract_state_, binding.hp_inputs, h, p, binding.it, temperature_error);
}

double thermo_coolprop_t::enthalpy_ps(double p, double s) const {
    return evaluate(abstract_state_, binding.ps_inputs, p, s, binding.ihmass, enthalpy_error);
}

// Entropy comes first, in the order of SmassT_INPUTS.
double thermo_coolprop_t::pressure_st(double s, double T) const {
    return evaluate(abstract_state_, binding.st_inputs, s, T, binding.ip, pressure_error);
}

// Enthalpy first, then entropy, in the order of HmassSmass_INPUTS.
double thermo_coolprop_t::density_hs(double h, double s) const {
    return evaluate(abstract_state_, binding.hs_inputs, h, s, binding.idmass, density_error);
}

}  // namespace quorl

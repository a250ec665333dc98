/*
 * Gives the tool's C++ errors two Python classes and installs the translators that raise them. An
 * exception that a translator does not catch leaves it and is offered to the next one.
 */
#include <exception>

#include "common/tool_error.h"
#include "import/import_head.h"
#include "python/bindings.h"

namespace py = pybind11;

namespace Tavora::Tool::Python {

void BindErrors(py::module_& m) {
    // Static because the translators capture nothing and still use it after this function returns.
    static py::exception<ToolError> error(m, "Error", PyExc_Exception);
    error.doc() = "A bad input or a failed step, with the tool's one-line message naming the file or value at fault.";
    // Derived from Error, so `except Error` catches a refusal too.
    static py::exception<Import::ImportRefused> refused(m, "ImportRefused", error.ptr());
    refused.doc() = "An import refused because the mesh does not look like a head (pass force=True to rig it).";
    // Translators run newest first: the narrower type goes last.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const ToolError& e) {
            error(e.what());
        }
    });
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Import::ImportRefused& e) {
            refused(e.what());
        }
    });
}

}  // namespace Tavora::Tool::Python

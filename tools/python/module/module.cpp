// The extension module tavora._tavora; the package tavora (tavora/__init__.py)
// wraps it.
#include "python/bindings.h"

PYBIND11_MODULE(_tavora, m) {
    m.doc() = "The Tavora engine and the tool's pipelines (use the package tavora).";
    Tavora::Tool::Python::BindErrors(m);
    Tavora::Tool::Python::BindEngine(m);
    Tavora::Tool::Python::BindPipelines(m);
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantor::test
{
/** Where a function of a loaded shared object lies in this process. */
struct CodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;

    bool contains(const void* address) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(address);
        return a >= begin && a < end;
    }
};

/** The function `symbol` (its mangled name) of the loaded shared object whose path
    starts with `pathPrefix`, found in the object's full symbol table (the bundles
    export only their entry points, but are not stripped). Empty when the object is
    not loaded or has no such symbol. */
std::optional<CodeRange> findLoadedFunction(const std::string& pathPrefix, const std::string& symbol);

/** The code of the dynamic loader (ld-linux), which allocates on a thread's first use of
    a loaded module's thread-local storage. Empty if not found. */
std::optional<CodeRange> findDynamicLoaderCode();
} // namespace vantor::test

// Modules of the platform library: the code that needs a heavy library (libcurl, poppler, ICU) is
// built as a module of its own beside the platform library and loaded the first time it is needed,
// so that a process that never needs it (most requests, and every client program) never pays for
// loading that library and everything it brings.
//
// Each module has one entry point, declared in a boundary header of plain C types beside the code
// that calls it, and sits in the folder of the platform library, in the build tree and installed.
#pragma once

namespace platform {

// The address of `symbol` in the module file `moduleName` beside the platform library; null when
// the module cannot be loaded or lacks the symbol (a damaged installation: the caller then acts as
// if the feature were unavailable). The module is loaded by its full path, never through the
// library search path, so that no other copy of a library by that name can stand in for it, and
// stays loaded for the rest of the process (the libraries behind it keep global state). Safe from
// any thread; the caller keeps the answer, since each call looks the symbol up again.
void* platformModuleSymbol(const char* moduleName, const char* symbol);

// The entry table a module's entry point `symbol` (a function taking nothing) returns, when the
// module loads and was built for the ABI version the caller speaks; null otherwise, and the caller
// then acts as if the feature were unavailable. Callers keep the answer in a function-local static.
template <typename Module>
const Module* platformModuleTable(const char* moduleName, const char* symbol, int abiVersion) {
    using Entry = const Module* (*)();
    const auto get = reinterpret_cast<Entry>(platformModuleSymbol(moduleName, symbol));
    const Module* m = get ? get() : nullptr;
    return m && m->abiVersion == abiVersion ? m : nullptr;
}

}  // namespace platform

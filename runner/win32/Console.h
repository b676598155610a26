#pragma once
#ifdef _WIN32
namespace vornak::runner::win32 {
class Engine;

// Uses the parent's console when there is one; otherwise, under a debugger only, a new one.
void PrepareConsole(Engine& engine);
// Creates a console and routes standard output and error to it. Nothing happens when no console
// can be created.
void AttachDebugConsole(Engine& engine);
}  // namespace vornak::runner::win32
#endif

#pragma once

// Keeps the module loaded until the process ends. Called once game code can call into the
// module without the module's knowledge (a proxy object handed out, a window subclassed):
// from then on an early FreeLibrary must not unmap that code. Repeated calls do nothing.
void PinModule() noexcept;

#pragma once

// Runs code that the game calls into (the entry point, hooks, window messages) so that no
// exception leaves it: a step that throws is abandoned and the caller goes on, as it does
// after any other failure of that step.
template <typename Step>
void RunWithoutThrowing(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

#pragma once

#include <windows.h>

// Runs the steps of a sequence of Direct3D calls while they succeed; keeps the first failure.
class HresultSteps {
  public:
    template <typename Step>
    HresultSteps& Then(Step&& step) {
        if (SUCCEEDED(result_)) result_ = step();
        return *this;
    }
    HRESULT Result() const { return result_; }

  private:
    HRESULT result_ = S_OK;
};

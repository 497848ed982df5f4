#pragma once
// Runs a callable when the scope it belongs to ends, by return or by an
// exception, unless it was dismissed first. The callable must not raise.
#include <utility>

namespace rtl {

template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F f) : f_(std::move(f)) {}
    ~TScopeExit() {
        if (active_) f_();
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

    // The callable will not run.
    void Dismiss() noexcept { active_ = false; }

private:
    F f_;
    bool active_ = true;
};

template <class F>
TScopeExit(F) -> TScopeExit<F>;

}  // namespace rtl

#pragma once

// An operation one screen provides and others call through the host (ScreenHost::SepetYukle, …):
// at most one provider, registered once; calling it before a provider exists does nothing and
// answers false.

#include <functional>
#include <utility>

namespace kestrova {

template <class Signature> class EntryPoint;

template <class... Args> class EntryPoint<void(Args...)>
{
public:
    using Fn = std::function<void(Args...)>;

    // Refused (false) for an empty function or when a provider is already registered.
    bool provide(Fn fn)
    {
        if (m_fn || !fn)
            return false;
        m_fn = std::move(fn);
        return true;
    }
    bool provided() const { return bool(m_fn); }

    // Runs the provider; false when there is none.
    template <class... Given> bool operator()(Given&&... args) const
    {
        if (!m_fn)
            return false;
        m_fn(std::forward<Given>(args)...);
        return true;
    }

private:
    Fn m_fn;
};

} // namespace kestrova

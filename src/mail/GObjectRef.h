#pragma once
// @short Owning reference to a GObject (or GMime boxed type) that unrefs it when it goes.

#include <glib-object.h>
#include <utility>

template <typename T>
class GObjectRef
{
public:
    GObjectRef() = default;
    /// Takes over a reference the caller owns (a "new" or "construct" result).
    static GObjectRef Adopt(T* p) { GObjectRef r; r.m_p = p; return r; }
    /// Adds a reference of its own to a borrowed pointer.
    static GObjectRef Borrow(T* p) { if (p) g_object_ref(p); return Adopt(p); }

    GObjectRef(const GObjectRef& o) : m_p(o.m_p) { if (m_p) g_object_ref(m_p); }
    GObjectRef(GObjectRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    GObjectRef& operator=(GObjectRef o) noexcept { std::swap(m_p, o.m_p); return *this; }
    ~GObjectRef() { if (m_p) g_object_unref(m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset() { GObjectRef().swap(*this); }
    void swap(GObjectRef& o) noexcept { std::swap(m_p, o.m_p); }

private:
    T* m_p = nullptr;
};

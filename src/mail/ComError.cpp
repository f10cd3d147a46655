/*
 * Formats the error's text once, at construction, from the HRESULT and interface name; what() and
 * ErrorMessage return it, while the optional detail is kept apart.
 */
#include "mail/ComError.h"

#include <cstdio>
#include <utility>

// A null name is stored as "", and the pointer is kept, not copied, so the caller's string must
// outlive the error.
ComError::ComError(HRESULT hr, const char* interfaceName)
    : m_hr(hr), m_interface(interfaceName ? interfaceName : "")
{
    // The code always prints as eight hexadecimal digits; a long interface name is cut to fit the
    // 64-byte buffer.
    std::snprintf(m_what, sizeof m_what, "%s error 0x%08X", m_interface,
                  static_cast<unsigned>(m_hr));
}

ComError::ComError(HRESULT hr, const char* interfaceName, QString detail)
    : ComError(hr, interfaceName)
{
    // The detail never enters what() or ErrorMessage; callers read it through Detail.
    m_detail = std::move(detail);
}

QString ComError::ErrorMessage() const
{
    return QString::fromLatin1(m_what);
}

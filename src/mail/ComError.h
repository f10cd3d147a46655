#pragma once
// @short The error the message objects raise: an HRESULT with the interface that failed.

#include "platform/HResult.h"

#include <QString>
#include <exception>

inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
/// The stream was asked for an operation its state does not allow (closed, no such file, ...).
inline constexpr HRESULT E_OPERATION_NOT_ALLOWED = static_cast<HRESULT>(0x800A0E78u);
/// A file could not be opened, read or written by the stream.
inline constexpr HRESULT E_FILE_ERROR = static_cast<HRESULT>(0x800A0BBAu);
/// A field name that the collection does not know.
inline constexpr HRESULT E_ITEM_NOT_FOUND = static_cast<HRESULT>(0x800A0CC1u);
/// An index outside a collection.
inline constexpr HRESULT E_INVALID_INDEX = static_cast<HRESULT>(0x8004020Bu);

/// Raised by a failing member of a message object; carries the HRESULT and the interface's name.
class ComError : public std::exception
{
public:
    explicit ComError(HRESULT hr, const char* interfaceName = "");
    /// With what went wrong in words, such as which file could not be read and the system's reason.
    ComError(HRESULT hr, const char* interfaceName, QString detail);

    HRESULT Error() const noexcept { return m_hr; }
    /// The interface that declares the failing member ("IMessage", "Stream", ...).
    const char* Interface() const noexcept { return m_interface; }
    QString ErrorMessage() const;
    /// What went wrong in words; empty when only the HRESULT tells.
    QString Detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what; }

private:
    HRESULT m_hr;
    const char* m_interface;
    char m_what[64];
    QString m_detail;
};

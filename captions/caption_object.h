#pragma once
// The framework object that the caption family and its layer derive from: run-time class
// information, a virtual destructor and serialisation, in that order. Captions are not
// serialised through the framework (they read and write their own layouts), so Serialize does
// nothing and the archive type is never defined.

namespace zp {

class CObject;
class CArchive;

struct CRuntimeClass {
    const char* m_lpszClassName = nullptr;
    int m_nObjectSize = 0;
    unsigned m_wSchema = 0;
    CObject* (*m_pfnCreateObject)() = nullptr; // null: not creatable by name
    const CRuntimeClass* m_pBaseClass = nullptr;

    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
    virtual ~CObject() = default;
    virtual void Serialize(CArchive&) {}

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

inline const CRuntimeClass CObject::classCObject{"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

} // namespace zp

#pragma once

// A record is declared once, as a list of (type, property, default) entries; the list gives the
// field, its getter (the property's name), its setter, the field-by-field copy and the visitor
// that the JSON codec walks in declaration order. The wire name of a field is "F" + property.

#define KESTROVA_FIELD_MEMBER(Type, Name, Default)                                                    \
public:                                                                                               \
    const Type& Name() const { return m_##Name; }                                                     \
    void set##Name(const Type& value) { m_##Name = value; }                                           \
                                                                                                      \
private:                                                                                              \
    Type m_##Name = Default;

#define KESTROVA_FIELD_VISIT(Type, Name, Default) visitor("F" #Name, m_##Name);
#define KESTROVA_FIELD_COUNT(Type, Name, Default) +1

#define KESTROVA_RECORD(Class, Unit, FIELDS)                                                           \
public:                                                                                               \
    static constexpr const char* kUnit = Unit;                                                        \
    static constexpr const char* kClass = #Class;                                                     \
    static constexpr int kFieldCount = 0 FIELDS(KESTROVA_FIELD_COUNT);                                \
    static QString typeName() { return QStringLiteral(Unit "." #Class); }                              \
    static Class Create() { return Class(); }                                                         \
    void Kopyala(const Class& source) { *this = source; }                                             \
    template <class Visitor> void visitFields(Visitor&& visitor) { FIELDS(KESTROVA_FIELD_VISIT) }     \
    template <class Visitor> void visitFields(Visitor&& visitor) const { FIELDS(KESTROVA_FIELD_VISIT) } \
    bool operator==(const Class&) const = default;                                                    \
    FIELDS(KESTROVA_FIELD_MEMBER)                                                                     \
public:

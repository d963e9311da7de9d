#pragma once

// Turns C++ symbol names (the Itanium ABI's mangling) into the readable form the
// C++ runtime's demangler gives, using only the fixed storage inside this object:
// it never allocates, so the crash handler can use it inside any crash. Names it
// cannot read (expressions in templates, arrays, member pointers and a few other
// rare forms) are refused, and the caller shows the mangled name instead.

#include <cstddef>
#include <cstdint>

namespace posix_stack
{
class Demangler
{
public:
    // Writes the readable name into out (always NUL-terminated when size > 0).
    // False, with out left empty, when the name is not one it reads or does not fit.
    bool demangle (const char* mangled, char* out, size_t outSize) noexcept;

private:
    static constexpr size_t textSize = 16384, poolSize = 32768;
    static constexpr int maxSubstitutions = 512, maxTemplateArgs = 64, maxDepth = 96;

    enum Kind : uint8_t
    {
        plain,
        function, // "ret (params)": a declarator goes before the parameters
        declarator // "ret (*)(params)": more declarator goes before its ')'
    };

    struct Entry
    {
        uint32_t start, length, split;
        Kind kind;
        bool lambdaBound;
    };

    struct NameInfo
    {
        bool isTemplate = false, isCtorDtorOrConversion = false;
        const char* cv = "";
        const char* ref = "";
    };

    // The result of parsing a type: its text is text[start .. used).
    struct Piece
    {
        size_t start;
        Kind kind;
        size_t split; // offset from start, for function and declarator kinds
    };

    bool fail() noexcept;
    bool more() const noexcept { return in < end; }
    char peek (size_t ahead = 0) const noexcept { return in + ahead < end ? in[ahead] : 0; }
    bool take (char c) noexcept;
    bool append (const char* s, size_t n) noexcept;
    bool append (const char* s) noexcept;
    bool appendNumber (long value) noexcept;
    bool insert (size_t at, const char* s) noexcept;
    bool endsWith (char c) const noexcept { return used > 0 && text[used - 1] == c; }

    bool remember (const Piece& p) noexcept;
    bool recall (const Entry& e, Piece& p) noexcept;
    bool parseNumber (long& value) noexcept;

    bool parseEncoding (bool inLocalName) noexcept;
    bool parseSpecialName() noexcept;
    bool parseName (NameInfo& info, bool ownArgs) noexcept;
    bool parseNestedName (NameInfo& info, bool ownArgs) noexcept;
    bool parseLocalName (NameInfo& info, bool ownArgs) noexcept;
    bool parseUnqualifiedName (NameInfo& info) noexcept;
    bool parseSourceName (bool isName) noexcept;
    bool parseOperatorName (NameInfo& info) noexcept;
    bool parseAbiTags() noexcept;
    bool parseSubstitution (bool prefixFollows, Piece& piece) noexcept;
    bool parseTemplateParam() noexcept;
    bool parseTemplateArgs (bool ownArgs) noexcept;
    bool parseTemplateArg() noexcept;
    bool parseLiteral() noexcept;
    bool parseType (Piece& piece) noexcept;
    bool parseFunctionType (Piece& piece) noexcept;
    bool parseParameters (bool inFunctionType, bool inLocalName) noexcept;
    bool parseDiscriminator() noexcept;
    bool parseCloneSuffixes() noexcept;

    const char* in = nullptr;
    const char* end = nullptr;
    int depth = 0;
    bool failed = false, inLambdaSignature = false;

    char text[textSize];
    size_t used = 0;
    char pool[poolSize];
    size_t poolUsed = 0;
    Entry substitutions[maxSubstitutions];
    int substitutionCount = 0;
    Entry templateArgs[maxTemplateArgs];
    int templateArgCount = 0, ownArgLists = 0;
    const char* lastName = nullptr; // the last source name, for constructors and destructors
    size_t lastNameLength = 0;
};
} // namespace posix_stack

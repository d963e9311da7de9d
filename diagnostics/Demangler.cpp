/*
 * Turns a mangled C++ name of the Itanium ABI ("_Z...") into readable text by recursive descent.
 * demangle() resets the state, then parseEncoding() and the parse methods under it advance the
 * cursor in and append to text as they read. Finished pieces are also copied into pool: remember()
 * numbers them as substitution candidates, parseTemplateArgs() keeps a function's own arguments
 * there, and recall() prints either again. The copies matter because text already written may
 * still be rotated, cut back or inserted into. A construct that is not followed makes demangle()
 * return false with an empty result, not a partial name.
 */
#include "Demangler.h"

#include <algorithm>
#include <cstring>

namespace posix_stack
{
namespace
{
struct Builtin
{
    char code;
    const char* name;
};

// One-letter type codes. parseType() prints the name as it stands; parseLiteral() also uses the
// table for the cast in front of a value, as in "(char)65", but refuses 'v' and 'z' there because
// neither can have a value.
constexpr Builtin builtins[] = {
    { 'v', "void" }, { 'w', "wchar_t" }, { 'b', "bool" }, { 'c', "char" }, { 'a', "signed char" },
    { 'h', "unsigned char" }, { 's', "short" }, { 't', "unsigned short" }, { 'i', "int" },
    { 'j', "unsigned int" }, { 'l', "long" }, { 'm', "unsigned long" }, { 'x', "long long" },
    { 'y', "unsigned long long" }, { 'n', "__int128" }, { 'o', "unsigned __int128" }, { 'f', "float" },
    { 'd', "double" }, { 'e', "long double" }, { 'g', "__float128" }, { 'z', "..." },
};

// Second letters of the two-letter types that begin with 'D': "Dn" prints decltype(nullptr). They
// need a table of their own because the same letters mean other types in builtins.
constexpr Builtin dBuiltins[] = {
    { 'n', "decltype(nullptr)" }, { 'i', "char32_t" }, { 's', "char16_t" }, { 'u', "char8_t" },
    { 'a', "auto" }, { 'c', "decltype(auto)" }, { 'f', "decimal32" }, { 'd', "decimal64" },
    { 'e', "decimal128" }, { 'h', "half" },
};

// A two-letter code with its terminating NUL, and the text that follows the word "operator".
struct Operator
{
    const char code[3];
    const char* name;
};

// Conversion ("cv") and literal ("li") operators are absent because something else has to be
// parsed after their code; parseOperatorName() handles both before it searches here.
constexpr Operator operators[] = {
    { "nw", "new" }, { "na", "new[]" }, { "dl", "delete" }, { "da", "delete[]" }, { "ps", "+" }, { "ng", "-" },
    { "ad", "&" }, { "de", "*" }, { "co", "~" }, { "pl", "+" }, { "mi", "-" }, { "ml", "*" }, { "dv", "/" },
    { "rm", "%" }, { "an", "&" }, { "or", "|" }, { "eo", "^" }, { "aS", "=" }, { "pL", "+=" }, { "mI", "-=" },
    { "mL", "*=" }, { "dV", "/=" }, { "rM", "%=" }, { "aN", "&=" }, { "oR", "|=" }, { "eO", "^=" },
    { "ls", "<<" }, { "rs", ">>" }, { "lS", "<<=" }, { "rS", ">>=" }, { "eq", "==" }, { "ne", "!=" },
    { "lt", "<" }, { "gt", ">" }, { "le", "<=" }, { "ge", ">=" }, { "ss", "<=>" }, { "nt", "!" },
    { "aa", "&&" }, { "oo", "||" }, { "pp", "++" }, { "mm", "--" }, { "cm", "," }, { "pm", "->*" },
    { "pt", "->" }, { "cl", "()" }, { "ix", "[]" }, { "qu", "?" },
};

// One of the predefined substitutions, 'S' and a lower-case letter. The full form is printed in
// front of a constructor or destructor, the simple one elsewhere. lastName is what such a
// constructor is called: "NSsC1E" gives the long basic_string form followed by "::basic_string".
struct Abbreviation
{
    char code;
    const char* simple;
    const char* full;
    const char* lastName;
};

// "St" has no row: it is just the prefix "std::", which the callers of parseSubstitution() handle
// before they get that far.
constexpr Abbreviation abbreviations[] = {
    { 'a', "std::allocator", "std::allocator", "allocator" },
    { 'b', "std::basic_string", "std::basic_string", "basic_string" },
    { 's', "std::string", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "basic_string" },
    { 'i', "std::istream", "std::basic_istream<char, std::char_traits<char> >", "basic_istream" },
    { 'o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >", "basic_ostream" },
    { 'd', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >", "basic_iostream" },
};

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isLower (char c) noexcept { return c >= 'a' && c <= 'z'; }
bool isUpper (char c) noexcept { return c >= 'A' && c <= 'Z'; }

// Qualifier text in the order the C++ runtime's demangler prints it.
void qualifierText (bool r, bool v, bool k, char* out) noexcept
{
    // strcat needs a terminated string to start from. All three qualifiers together take 24
    // characters and the NUL, which the caller's 40 bytes hold.
    out[0] = 0;
    if (k)
        std::strcat (out, " const");
    if (v)
        std::strcat (out, " volatile");
    if (r)
        std::strcat (out, " restrict");
}
} // namespace

// Undoes the caller's ++depth on every way out of a parse method. It is created after the limit
// check, so the path that exceeds the limit leaves depth raised; that ends the parse, and
// demangle() starts again from 0.
struct DepthGuard
{
    int& depth;
    ~DepthGuard() { --depth; }
};

// Returns false so that a parse method can end with "return fail()". The flag stays set for the
// rest of the run, and append(), insert() and remember() refuse to work once it is.
bool Demangler::fail() noexcept
{
    failed = true;
    return false;
}

// Consumes the character if it matches and otherwise leaves the cursor alone, so it serves both
// for optional marks (result ignored) and required ones (result checked).
bool Demangler::take (char c) noexcept
{
    if (peek() != c)
        return false;
    ++in;
    return true;
}

// The comparison keeps used below textSize, so the subtraction cannot wrap around on a later call.
// text has no terminator while parsing; used alone says where it ends.
bool Demangler::append (const char* s, size_t n) noexcept
{
    if (failed || n >= textSize - used)
        return fail();
    std::memcpy (text + used, s, n);
    used += n;
    return true;
}

bool Demangler::append (const char* s) noexcept { return append (s, std::strlen (s)); }

bool Demangler::appendNumber (long value) noexcept
{
    // Digits are produced from the lowest up, so the buffer is filled from its end backwards. 24
    // bytes are enough for the 20 digits of a 64-bit value and a sign.
    char digits[24];
    size_t n = 0;
    const bool negative = value < 0;
    // Negating as unsigned keeps the smallest long defined, which has no positive counterpart.
    unsigned long v = negative ? 0ul - (unsigned long) value : (unsigned long) value;
    do
    {
        digits[sizeof (digits) - 1 - n++] = (char) ('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        digits[sizeof (digits) - 1 - n++] = '-';
    return append (digits + sizeof (digits) - n, n);
}

// Opens a gap at an absolute position in text and moves the rest up; the ranges overlap, hence
// memmove. Offsets behind the gap shift by the inserted length, so callers adjust their split
// afterwards.
bool Demangler::insert (size_t at, const char* s) noexcept
{
    const size_t n = std::strlen (s);
    if (failed || at > used || n >= textSize - used)
        return fail();
    std::memmove (text + at + n, text + at, used - at);
    std::memcpy (text + at, s, n);
    used += n;
    return true;
}

// Stores the text from p.start to the current end as the next substitution candidate. The mangled
// name refers to candidates by number, so the order of these calls has to match the order in which
// the ABI counts them: one call too many or too few makes later references print the wrong piece.
bool Demangler::remember (const Piece& p) noexcept
{
    const size_t length = used - p.start;
    if (failed || substitutionCount >= maxSubstitutions || length > poolSize - poolUsed)
        return fail();
    std::memcpy (pool + poolUsed, text + p.start, length);
    // A generic lambda's "auto" stands for the enclosing template's argument once
    // outside the lambda: such a candidate is marked, and refused there.
    const bool lambdaBound = inLambdaSignature && memmem (text + p.start, length, "auto:", 5) != nullptr;
    substitutions[substitutionCount++] = { (uint32_t) poolUsed, (uint32_t) length, (uint32_t) p.split, p.kind, lambdaBound };
    poolUsed += length;
    return true;
}

// Appends a stored piece and describes the new copy in p. The split is relative to the start of
// the piece, so it stays right wherever the copy lands.
bool Demangler::recall (const Entry& e, Piece& p) noexcept
{
    if (e.lambdaBound && ! inLambdaSignature)
        return fail();
    p.start = used;
    p.kind = e.kind;
    p.split = e.split;
    return append (pool + e.start, e.length);
}

// Reads a decimal number with 'n' as its minus sign: "n16" gives -16. At least one digit is
// required.
bool Demangler::parseNumber (long& value) noexcept
{
    const bool negative = take ('n');
    if (! isDigit (peek()))
        return fail();
    value = 0;
    while (isDigit (peek()))
    {
        // Checked before multiplying: the largest result is 100000000 * 10 + 9, which fits a
        // 32-bit long as well.
        if (value > 100000000)
            return fail();
        value = value * 10 + (*in++ - '0');
    }
    if (negative)
        value = -value;
    return true;
}

// The caller's buffer receives the finished name or stays an empty string; a name that does not
// fit is refused, not shortened.
bool Demangler::demangle (const char* mangled, char* out, size_t outSize) noexcept
{
    if (outSize > 0)
        out[0] = 0;
    if (mangled == nullptr || mangled[0] != '_' || mangled[1] != 'Z')
        return false;
    in = mangled + 2;
    end = mangled + std::strlen (mangled);
    depth = 0;
    // Everything a previous run left behind is reset here, so one object can demangle several
    // names in turn.
    failed = false;
    used = poolUsed = 0;
    substitutionCount = templateArgCount = ownArgLists = 0;
    lastName = nullptr;
    lastNameLength = 0;
    inLambdaSignature = false;

    // The whole input has to be consumed, since leftover characters mean that it was misread.
    // Refusing used == outSize keeps a byte for the NUL: a buffer of 10 takes at most 9
    // characters. An outSize of 0 fails here too.
    if (! parseEncoding (false) || ! parseCloneSuffixes() || more() || failed || used >= outSize)
        return false;
    std::memcpy (out, text, used);
    out[used] = 0;
    return true;
}

// Parses a function or variable with its parameters. inLocalName is set when this is the function
// enclosing a local name; an 'E' then ends it, and its result type is not printed.
bool Demangler::parseEncoding (bool inLocalName) noexcept
{
    if (++depth > maxDepth)
        return fail();
    DepthGuard guard { depth };

    if (peek() == 'T' || (peek() == 'G' && peek (1) == 'V'))
        return parseSpecialName();

    const size_t start = used;
    NameInfo info;
    if (! parseName (info, true))
        return false;
    if (! more() || peek() == '.' || (inLocalName && peek() == 'E'))
        return true; // an object, not a function

    // A template function has its result type mangled between name and parameters, but it is
    // printed in front. For "_Z3fooIiEvT_" the text grows to "foo<int>void ", and the rotation
    // makes it "void foo<int>" before "(int)" follows. Constructors, destructors and conversion
    // operators have no result type in the mangling, so reading one would swallow the first
    // parameter.
    if (info.isTemplate && ! info.isCtorDtorOrConversion)
    {
        const size_t nameEnd = used;
        Piece result;
        if (! parseType (result))
            return false;
        // A function pointer as result would have to be wrapped around the whole signature, which
        // moving it to the front cannot do.
        if (result.kind != plain)
            return fail();
        // The function that encloses a local name is shown without its result type.
        if (inLocalName)
            used = nameEnd;
        else if (! append (" "))
            return false;
        else
            std::rotate (text + start, text + nameEnd, text + used);
    }
    // The member function's qualifiers were read at the start of the nested name and kept in info,
    // because they belong behind the parameters: "_ZNK3Foo3getEv" gives "Foo::get() const".
    return append ("(") && parseParameters (false, inLocalName) && append (")") && append (info.cv) && append (info.ref);
}

// Handles names the compiler makes up for data and helper functions: "_ZTV3Foo" gives "vtable for
// Foo". parseEncoding() has only looked at the first letter, or at "GV", so an unknown second
// letter after 'T' fails here.
bool Demangler::parseSpecialName() noexcept
{
    const char a = peek(), b = peek (1);
    in += 2;
    Piece type;
    NameInfo info;
    long offset = 0;
    if (a == 'T' && (b == 'V' || b == 'T' || b == 'I' || b == 'S'))
    {
        const char* what = b == 'V' ? "vtable for " : b == 'T' ? "VTT for " : b == 'I' ? "typeinfo for " : "typeinfo name for ";
        return append (what) && parseType (type);
    }
    // The offsets of a thunk, one for a non-virtual and two for a virtual one, are read to get
    // past them and are not printed.
    if (a == 'T' && b == 'h')
        return append ("non-virtual thunk to ") && parseNumber (offset) && take ('_') && parseEncoding (false);
    if (a == 'T' && b == 'v')
        return append ("virtual thunk to ") && parseNumber (offset) && take ('_') && parseNumber (offset) && take ('_')
               && parseEncoding (false);
    if (a == 'T' && (b == 'H' || b == 'W'))
        return append (b == 'H' ? "TLS init function for " : "TLS wrapper function for ") && parseName (info, false);
    if (a == 'G' && b == 'V')
        return append ("guard variable for ") && parseName (info, false);
    return fail();
}

// Parses a nested, local or plain name. ownArgs is true while naming the function or variable
// itself: its template arguments then become what "T_" refers to. Names inside types pass false,
// so their arguments leave that list alone.
bool Demangler::parseName (NameInfo& info, bool ownArgs) noexcept
{
    if (++depth > maxDepth)
        return fail();
    DepthGuard guard { depth };

    const char c = peek();
    if (c == 'N')
        return parseNestedName (info, ownArgs);
    if (c == 'Z')
        return parseLocalName (info, ownArgs);

    const size_t start = used;
    // A substitution is accepted here just as the name of a template, so arguments have to follow.
    // It is not remembered again, because it has a number already.
    if (c == 'S' && peek (1) != 't')
    {
        Piece piece;
        if (! parseSubstitution (false, piece) || peek() != 'I')
            return fail();
        info.isTemplate = true;
        return parseTemplateArgs (ownArgs);
    }
    if (c == 'S')
    {
        in += 2;
        if (! append ("std::"))
            return false;
    }
    if (! parseUnqualifiedName (info))
        return false;
    if (peek() == 'I')
    {
        // The template's name without its arguments is a candidate of its own, counted before
        // those inside the arguments. In the type "St6vectorIiE", S_ is "std::vector" and S0_,
        // added by parseType(), is "std::vector<int>".
        if (! remember ({ start, plain, 0 }) || ! parseTemplateArgs (ownArgs))
            return false;
        info.isTemplate = true;
    }
    return true;
}

bool Demangler::parseNestedName (NameInfo& info, bool ownArgs) noexcept
{
    take ('N');
    bool r = false, v = false, k = false;
    r = take ('r');
    v = take ('V');
    k = take ('K');
    // These stand in front of the name in the mangling but are printed after the parameters, so
    // they are handed up through info instead of being appended.
    info.cv = k ? (v ? (r ? " const volatile restrict" : " const volatile") : (r ? " const restrict" : " const"))
                : (v ? (r ? " volatile restrict" : " volatile") : (r ? " restrict" : ""));
    if (take ('R'))
        info.ref = " &";
    else if (take ('O'))
        info.ref = " &&";

    const size_t start = used;
    bool first = true;
    // Each round reads one component or one argument list, and info describes the last one read.
    // In "N3FooIiE3barE" isTemplate becomes true after "<int>" and false again after "bar", so
    // parseEncoding() does not expect a result type.
    while (! take ('E'))
    {
        if (! more())
            return fail();
        // The mark for internal linkage prints nothing.
        take ('L');
        const char c = peek();
        if (c == 'I')
        {
            if (first || ! parseTemplateArgs (ownArgs))
                return fail();
            info.isTemplate = true;
        }
        else if (c == 'S' && peek (1) != 't')
        {
            Piece piece;
            if (! first || ! parseSubstitution (true, piece))
                return fail();
            first = false;
            continue; // a substitution is not a new candidate
        }
        else if (c == 'T')
        {
            if (! first || ! parseTemplateParam())
                return fail();
            info.isTemplate = false;
        }
        else if (c == 'M' || (c == 'D' && (peek (1) == 't' || peek (1) == 'T')))
        {
            return fail();
        }
        else
        {
            if (! first && ! append ("::"))
                return false;
            if (c == 'S')
            {
                if (! first)
                    return fail();
                in += 2;
                if (! append ("std::"))
                    return false;
            }
            info.isTemplate = false;
            info.isCtorDtorOrConversion = false;
            if (! parseUnqualifiedName (info))
                return false;
        }
        first = false;
        // Every prefix except the complete name becomes a candidate. In "N3foo3barE" that is
        // "foo"; "foo::bar" is remembered by parseType() if the name is a type, and a function's
        // name gets no number.
        if (peek() != 'E' && ! remember ({ start, plain, 0 }))
            return false;
    }
    // "NE", a nested name without components, is refused.
    return ! first || fail();
}

// Prints the enclosing function, "::" and the entity inside it: "_ZZ3foovE3bar" gives
// "foo()::bar".
bool Demangler::parseLocalName (NameInfo& info, bool ownArgs) noexcept
{
    take ('Z');
    // The enclosing function's own template arguments are what its signature refers
    // to; inside a type they hold only there.
    Entry heldArgs[maxTemplateArgs];
    const int heldCount = templateArgCount, heldLists = ownArgLists;
    if (! ownArgs)
        std::copy (templateArgs, templateArgs + heldCount, heldArgs);
    if (! parseEncoding (true) || ! take ('E'))
        return fail();
    if (! ownArgs)
    {
        // A template function there numbers its candidates in a way not followed here.
        if (ownArgLists != heldLists)
            return fail();
        // The saved entries are offsets into pool, which only grows during a run, so they still
        // point at the right text.
        std::copy (heldArgs, heldArgs + heldCount, templateArgs);
        templateArgCount = heldCount;
    }
    if (take ('s'))
        return append ("::string literal") && parseDiscriminator();
    if (peek() == 'd')
        return fail();
    if (! append ("::"))
        return false;
    // Parsed into an info of its own so that the local entity alone decides what the caller sees,
    // such as whether a result type follows.
    NameInfo entity;
    if (! parseName (entity, ownArgs))
        return false;
    info = entity;
    return parseDiscriminator();
}

// Reads the number that tells apart equal names within one function, "_0" or "__12_", and prints
// nothing for it. An underscore followed by something else is left unread.
bool Demangler::parseDiscriminator() noexcept
{
    if (peek() != '_')
        return true;
    if (isDigit (peek (1)))
    {
        in += 2;
        return true;
    }
    if (peek (1) == '_')
    {
        in += 2;
        long n = 0;
        return parseNumber (n) && take ('_');
    }
    return true;
}

// Reads a length and that many characters. isName is false for ABI tags, literal suffixes and
// vendor types, which must not become the name of a constructor that follows.
bool Demangler::parseSourceName (bool isName) noexcept
{
    long length = 0;
    // The length comes from the input, so it is compared with what remains before the cursor
    // moves.
    if (! isDigit (peek()) || ! parseNumber (length) || length <= 0 || length > end - in)
        return fail();
    const char* name = in;
    in += length;
    if (isName)
    {
        lastName = name;
        lastNameLength = (size_t) length;
    }
    // Compilers give an unnamed namespace a reserved name such as "_GLOBAL__N_1". The length test
    // comes first because characters 8 and 9 are looked at.
    if (length >= 10 && std::strncmp (name, "_GLOBAL_", 8) == 0 && (name[8] == '.' || name[8] == '_' || name[8] == '$')
        && name[9] == 'N')
        return append ("(anonymous namespace)");
    return append (name, (size_t) length);
}

// "B5cxx11" prints "[abi:cxx11]"; several tags may follow one another.
bool Demangler::parseAbiTags() noexcept
{
    while (take ('B'))
        if (! append ("[abi:") || ! parseSourceName (false) || ! append ("]"))
            return false;
    return true;
}

bool Demangler::parseUnqualifiedName (NameInfo& info) noexcept
{
    const char c = peek();
    if (isDigit (c))
    {
        if (! parseSourceName (true))
            return false;
    }
    else if (c == 'C' && peek (1) >= '1' && peek (1) <= '5')
    {
        in += 2;
        // The variants C1 to C5 print alike. The class name is not repeated in the mangling, so
        // the constructor takes the last name read.
        info.isCtorDtorOrConversion = true;
        if (lastName == nullptr || ! append (lastName, lastNameLength))
            return fail();
    }
    else if (c == 'D' && peek (1) >= '0' && peek (1) <= '5')
    {
        in += 2;
        info.isCtorDtorOrConversion = true;
        if (lastName == nullptr || ! append ("~") || ! append (lastName, lastNameLength))
            return fail();
    }
    else if (c == 'U' && peek (1) == 't')
    {
        in += 2;
        // The first unnamed type has no number and the second has 0. Starting from -1 and adding 2
        // turns "Ut_" into #1 and "Ut0_" into #2; lambdas below count the same way.
        long n = -1;
        if (isDigit (peek()) && ! parseNumber (n))
            return false;
        if (! take ('_') || ! append ("{unnamed type#") || ! appendNumber (n + 2) || ! append ("}"))
            return fail();
    }
    else if (c == 'U' && peek (1) == 'l')
    {
        in += 2;
        // A generic lambda's template parameters are its "auto" parameters.
        const bool heldLambda = inLambdaSignature;
        inLambdaSignature = true;
        const bool signature = append ("{lambda(") && parseParameters (true, false) && take ('E') && append (")#");
        // Restored before the result is checked, and to the held value instead of false, because a
        // lambda's signature can itself contain a lambda.
        inLambdaSignature = heldLambda;
        if (! signature)
            return fail();
        long n = -1;
        if (isDigit (peek()) && ! parseNumber (n))
            return false;
        if (! take ('_') || ! appendNumber (n + 2) || ! append ("}"))
            return fail();
    }
    else if (isLower (c))
    {
        if (! parseOperatorName (info))
            return false;
    }
    else
    {
        return fail();
    }
    return parseAbiTags();
}

bool Demangler::parseOperatorName (NameInfo& info) noexcept
{
    const char a = peek(), b = peek (1);
    if (a == 'c' && b == 'v')
    {
        in += 2;
        // The target type is the operator's name, and no separate result type is mangled, even for
        // a template.
        info.isCtorDtorOrConversion = true;
        Piece type;
        return append ("operator ") && parseType (type);
    }
    if (a == 'l' && b == 'i')
    {
        in += 2;
        return append ("operator\"\" ") && parseSourceName (false);
    }
    for (const auto& op : operators)
        if (op.code[0] == a && op.code[1] == b)
        {
            in += 2;
            // Names that are words need a blank: "operator new", but "operator+".
            return append ("operator") && (isLower (op.name[0]) ? append (" ") : true) && append (op.name);
        }
    return fail();
}

// Reads a predefined abbreviation or a numbered candidate. prefixFollows is true inside a nested
// name, where a constructor or destructor may come next and call for the full form.
bool Demangler::parseSubstitution (bool prefixFollows, Piece& piece) noexcept
{
    take ('S');
    const char c = peek();
    piece = { used, plain, 0 };
    if (isLower (c))
    {
        for (const auto& abbreviation : abbreviations)
            if (abbreviation.code == c)
            {
                ++in;
                lastName = abbreviation.lastName;
                lastNameLength = std::strlen (lastName);
                const bool full = prefixFollows && (peek() == 'C' || peek() == 'D');
                return append (full ? abbreviation.full : abbreviation.simple);
            }
        return fail();
    }
    long index = 0;
    if (c != '_')
    {
        // The number is in base 36 with upper-case letters and counts from one behind "S_": S_ is
        // candidate 0, S0_ is 1, SA_ is 11 and S10_ is 37. The limit inside the loop stops a long
        // run of digits from overflowing index.
        while (isDigit (peek()) || isUpper (peek()))
        {
            const char d = *in++;
            index = index * 36 + (isDigit (d) ? d - '0' : d - 'A' + 10);
            if (index > maxSubstitutions)
                return fail();
        }
        ++index;
    }
    if (! take ('_') || index >= substitutionCount)
        return fail();
    return recall (substitutions[index], piece);
}

// "T_" is argument 0 and "T0_" is 1. The digit test before parseNumber() keeps out the minus sign
// that it would accept.
bool Demangler::parseTemplateParam() noexcept
{
    take ('T');
    long index = 0;
    if (peek() != '_')
    {
        if (! isDigit (peek()) || ! parseNumber (index))
            return fail();
        ++index;
    }
    if (! take ('_'))
        return fail();
    if (inLambdaSignature)
        return append ("auto:") && appendNumber (index + 1);
    // Also catches a reference to arguments that have not been read yet.
    if (index >= templateArgCount)
        return fail();
    Piece piece;
    return recall (templateArgs[index], piece);
}

bool Demangler::parseTemplateArgs (bool ownArgs) noexcept
{
    if (++depth > maxDepth)
        return fail();
    DepthGuard guard { depth };

    take ('I');
    // A constructor after the arguments is named after the template, not after them.
    const char* heldName = lastName;
    const size_t heldLength = lastNameLength;

    // Collected apart from templateArgs, which is replaced once the list is complete; a "T_"
    // within the list therefore does not see a half-filled one.
    Entry args[maxTemplateArgs];
    int count = 0;
    // Keeps "operator<" apart from its arguments: "operator< <int>".
    if (endsWith ('<') && ! append (" "))
        return false;
    if (! append ("<"))
        return false;
    // An empty argument pack prints nothing, and its separator is taken back;
    // the runtime's demangler then closes without the blank it puts between '>'s.
    bool retracted = false;
    for (bool first = true; ! take ('E'); first = false)
    {
        const size_t beforeSeparator = used;
        if (! more() || (! first && ! append (", ")))
            return fail();
        const size_t start = used;
        if (! parseTemplateArg())
            return false;
        retracted = ! first && used == start;
        if (retracted)
            used = beforeSeparator;
        if (ownArgs)
        {
            const size_t length = used - start;
            if (count >= maxTemplateArgs || length > poolSize - poolUsed)
                return fail();
            std::memcpy (pool + poolUsed, text + start, length);
            args[count++] = { (uint32_t) poolUsed, (uint32_t) length, 0, plain, false };
            poolUsed += length;
        }
    }
    // Prints nested lists as "> >", the way the runtime's demangler does.
    if (endsWith ('>') && ! retracted && ! append (" "))
        return false;
    if (! append (">"))
        return false;
    if (ownArgs)
    {
        std::copy (args, args + count, templateArgs);
        templateArgCount = count;
        // Lets parseLocalName() notice that the enclosing function had template arguments of its
        // own.
        ++ownArgLists;
    }
    lastName = heldName;
    lastNameLength = heldLength;
    return true;
}

bool Demangler::parseTemplateArg() noexcept
{
    const char c = peek();
    if (c == 'L')
        return parseLiteral();
    if (c == 'J')
    {
        // The elements of a pack are printed as if they stood in the list directly, "IJicEE" as
        // "<int, char>", but parseTemplateArgs() stores the whole pack as one argument.
        ++in;
        for (bool first = true; ! take ('E'); first = false)
        {
            if (! more() || (! first && ! append (", ")) || ! parseTemplateArg())
                return fail();
        }
        return true;
    }
    if (c == 'X')
        return fail();
    Piece type;
    return parseType (type);
}

// Prints a constant the way source code would show it: "Lj5E" as "5u", "Lin3E" as "-3", "Lb1E" as
// "true". Types without a suffix get a cast, "Lc65E" as "(char)65". A type outside the builtins
// table is refused.
bool Demangler::parseLiteral() noexcept
{
    take ('L');
    const char type = peek();
    const char* suffix = nullptr;
    switch (type)
    {
        case 'i': suffix = ""; break;
        case 'j': suffix = "u"; break;
        case 'l': suffix = "l"; break;
        case 'm': suffix = "ul"; break;
        case 'x': suffix = "ll"; break;
        case 'y': suffix = "ull"; break;
        case 'b':
            if ((peek (1) == '0' || peek (1) == '1') && peek (2) == 'E')
            {
                const bool value = peek (1) == '1';
                in += 3;
                return append (value ? "true" : "false");
            }
            return fail();
        default: break;
    }
    if (suffix == nullptr)
    {
        const Builtin* builtin = nullptr;
        for (const auto& b : builtins)
            if (b.code == type && type != 'v' && type != 'z')
                builtin = &b;
        if (builtin == nullptr || ! append ("(") || ! append (builtin->name) || ! append (")"))
            return fail();
        suffix = "";
    }
    ++in;
    if (take ('n') && ! append ("-"))
        return false;
    // The digits are copied as text and not converted, so the size of the value does not matter.
    const char* digits = in;
    while (isDigit (peek()))
        ++in;
    if (in == digits || ! append (digits, (size_t) (in - digits)) || ! append (suffix))
        return fail();
    return take ('E') || fail();
}

// Appends a type and tells the caller how to modify it. A plain piece takes "*" or "const" at its
// end; a function piece needs a parenthesised group at its split; a declarator already has that
// group, and its split points just before the closing parenthesis. Inner types are parsed, and so
// remembered, before the types built on them.
bool Demangler::parseType (Piece& piece) noexcept
{
    if (++depth > maxDepth)
        return fail();
    DepthGuard guard { depth };

    piece = { used, plain, 0 };
    const char c = peek();
    // Builtin types return without remember(): the ABI gives them no substitution number. The same
    // holds for the 'D' types below.
    for (const auto& b : builtins)
        if (b.code == c)
        {
            ++in;
            return append (b.name);
        }

    switch (c)
    {
        case 'u':
            ++in;
            return parseSourceName (false) && remember (piece);

        case 'D':
        {
            const char d = peek (1);
            for (const auto& b : dBuiltins)
                if (b.code == d)
                {
                    in += 2;
                    return append (b.name);
                }
            if (d == 'F')
            {
                in += 2;
                long bits = 0;
                if (! parseNumber (bits) || ! take ('_'))
                    return fail();
                return append ("_Float") && appendNumber (bits);
            }
            // Pack expansions (d == 'p') print once per element of the pack: refused.
            return fail();
        }

        case 'r':
        case 'V':
        case 'K':
        {
            // The qualifiers on one type are taken together because they form a single candidate.
            const bool r = take ('r'), v = take ('V'), k = take ('K');
            Piece inner;
            if (! parseType (inner))
                return false;
            // Qualifiers on a reference are dropped, and a type that is const already
            // (a template argument) stays so once.
            const bool isReference = inner.kind == plain && endsWith ('&');
            const bool isConst = inner.kind == plain && used - piece.start >= 6
                                 && std::memcmp (text + used - 6, " const", 6) == 0;
            char qualifiers[40];
            qualifierText (r && ! isReference, v && ! isReference, k && ! isReference && ! isConst, qualifiers);
            if (inner.kind == plain)
            {
                if (! append (qualifiers))
                    return false;
            }
            else if (inner.kind == declarator)
            {
                // The qualifier belongs to the pointer, so it goes inside the group: "void
                // (*)(int)" becomes "void (* const)(int)", and the split moves on past it.
                if (! insert (piece.start + inner.split, qualifiers))
                    return false;
                piece.split = inner.split + std::strlen (qualifiers);
                piece.kind = declarator;
            }
            else
            {
                return fail(); // a qualified function type
            }
            return remember (piece);
        }

        case 'P':
        case 'R':
        case 'O':
        {
            ++in;
            const char* symbol = c == 'P' ? "*" : c == 'R' ? "&" : "&&";
            Piece inner;
            if (! parseType (inner))
                return false;
            if (inner.kind == plain && c != 'P' && endsWith ('&'))
            {
                // References to references collapse: "&&" only onto "&&".
                if (c == 'R' && used - piece.start >= 2 && text[used - 2] == '&')
                    --used;
            }
            else if (inner.kind == plain)
            {
                if (! append (symbol))
                    return false;
            }
            else if (inner.kind == function)
            {
                // For "PFviE" the inner text is "void (int)" with split 5. Inserting "(*)" gives
                // "void (*)(int)", and the new split is 5 + 1 + 1 = 7, behind the star. Another
                // 'P' inserts there and gives "void (**)(int)".
                const char* group = c == 'P' ? "(*)" : c == 'R' ? "(&)" : "(&&)";
                if (! insert (piece.start + inner.split, group))
                    return false;
                piece.kind = declarator;
                piece.split = inner.split + 1 + std::strlen (symbol);
            }
            else
            {
                if (! insert (piece.start + inner.split, symbol))
                    return false;
                piece.kind = declarator;
                piece.split = inner.split + std::strlen (symbol);
            }
            return remember (piece);
        }

        case 'F':
            return parseFunctionType (piece) && remember (piece);

        case 'T':
            // The parameter is a candidate as it stands; if it names a template, the type with its
            // arguments becomes a second one.
            if (! parseTemplateParam() || ! remember (piece))
                return false;
            if (peek() == 'I')
                return parseTemplateArgs (false) && remember (piece);
            return true;

        case 'S':
            if (peek (1) != 't')
            {
                // A substitution alone already has its number. With arguments behind it, it forms
                // a new type and is remembered.
                if (! parseSubstitution (false, piece))
                    return false;
                if (peek() == 'I')
                {
                    if (piece.kind != plain)
                        return fail();
                    return parseTemplateArgs (false) && remember (piece);
                }
                return true;
            }
            [[fallthrough]];

        case 'N':
        case 'Z':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
        {
            // The complete name becomes a candidate here, after the prefixes and arguments that
            // parseName() remembered on its way.
            NameInfo info;
            return parseName (info, false) && remember (piece);
        }

        default:
            return fail();
    }
}

bool Demangler::parseFunctionType (Piece& piece) noexcept
{
    take ('F');
    // The mark for C linkage prints nothing.
    take ('Y');
    Piece result;
    if (! parseType (result) || result.kind != plain || ! append (" "))
        return fail();
    piece.kind = function;
    // The split lies between the result type and the parameter list, where parseType() later puts
    // "(*)" or "(&)".
    piece.split = used - piece.start;
    if (! append ("(") || ! parseParameters (true, false) || ! append (")"))
        return false;
    if (take ('R'))
    {
        if (! append (" &"))
            return false;
    }
    else if (take ('O'))
    {
        if (! append (" &&"))
            return false;
    }
    return take ('E') || fail();
}

// Reads types up to the end of the list, which depends on where it stands: the end of the input, a
// clone suffix or a local name's 'E' for a function, and an 'E' for a function type or a lambda.
bool Demangler::parseParameters (bool inFunctionType, bool inLocalName) noexcept
{
    for (bool first = true;; first = false)
    {
        const char c = peek();
        if (inFunctionType)
        {
            // 'R' or 'O' directly before 'E' is the function type's own reference qualifier and
            // not the start of a reference parameter. It is left for parseFunctionType() to read.
            if (c == 'E' || ((c == 'R' || c == 'O') && peek (1) == 'E'))
                return true;
            if (! more())
                return fail();
        }
        else if (! more() || c == '.' || (inLocalName && c == 'E'))
        {
            // A function without parameters is mangled with an explicit 'v', so an empty list is
            // an error.
            return ! first || fail();
        }
        if (first && c == 'v')
        {
            ++in;
            return true;
        }
        Piece type;
        if ((! first && ! append (", ")) || ! parseType (type))
            return false;
    }
}

// Shows the suffixes a compiler adds to copies of a function, with numbers kept beside their word:
// ".isra.0.constprop.1" prints " [clone .isra.0] [clone .constprop.1]". Anything else is left
// unread, and demangle() then refuses the name.
bool Demangler::parseCloneSuffixes() noexcept
{
    while (peek() == '.' && (isLower (peek (1)) || isDigit (peek (1)) || peek (1) == '_'))
    {
        const char* start = in;
        in += 2;
        while (isLower (peek()) || isDigit (peek()) || peek() == '_')
            ++in;
        while (peek() == '.' && isDigit (peek (1)))
        {
            in += 2;
            while (isDigit (peek()))
                ++in;
        }
        if (! append (" [clone ") || ! append (start, (size_t) (in - start)) || ! append ("]"))
            return false;
    }
    return true;
}
} // namespace posix_stack

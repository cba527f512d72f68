// String library: basic functions, pattern matching (strfind, gsub) and format.
#include "Lua/LuaAuxLib.h"
#include "Lua/LuaLib.h"

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Gives Lua scripts their string functions: each one reads its arguments from the Lua stack by
// index, pushes its results there and returns how many it pushed. Longer results grow in a
// luaL_Buffer. strfind and gsub share a recursive matcher that works on a MatchState, whose level
// has to be zeroed before each attempt because captures of a previous attempt stay in the array.
// format cuts out one conversion at a time and hands it to snprintf or to a direct path. The
// character tests below are plain ASCII ranges, so pattern classes and case changes do not depend
// on the locale.
bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsCntrl(int c) { return (c >= 0 && c < 32) || c == 127; }
bool IsPunct(int c) { return c > 32 && c < 127 && !IsAlpha(c) && !IsDigit(c); }
bool IsXDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsFormatFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
int ToLower(int c) { return IsUpper(c) ? c - 'A' + 'a' : c; }
int ToUpper(int c) { return IsLower(c) ? c - 'a' + 'A' : c; }

// With len 5, -1 gives 5 and -5 gives 1. Nothing is clamped here: -7 gives -1 and 0 stays 0, so
// each caller does its own range handling.
long posrelat(long pos, size_t len)
{
    return (pos >= 0) ? pos : static_cast<long>(len) + pos + 1;
}

int str_len(lua_State* L)
{
    size_t l;
    luaL_check_lstr(L, 1, &l);
    lua_pushnumber(L, static_cast<double>(l));
    return 1;
}

int str_sub(lua_State* L)
{
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    long start = posrelat(luaL_check_long(L, 2), l);
    long end = posrelat(luaL_opt_long(L, 3, -1), l);
    // Out-of-range ends are clamped, not refused. For "hello" with 2 and -2, start is 2 and end is
    // 4, so three bytes from s + 1 give "ell"; a start past the end gives the empty string.
    if (start < 1) start = 1;
    if (end > static_cast<long>(l)) end = static_cast<long>(l);
    if (start <= end) lua_pushlstring(L, s + start - 1, end - start + 1);
    else lua_pushstring(L, "");
    return 1;
}

int str_lower(lua_State* L)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_check_lstr(L, 1, &l);
    luaL_buffinit(L, &b);
    // The cast keeps bytes above 127 from turning negative; they lie outside A-Z and pass through
    // unchanged.
    for (size_t i = 0; i < l; i++) luaL_putchar(&b, ToLower(static_cast<unsigned char>(s[i])));
    luaL_pushresult(&b);
    return 1;
}

int str_upper(lua_State* L)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_check_lstr(L, 1, &l);
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < l; i++) luaL_putchar(&b, ToUpper(static_cast<unsigned char>(s[i])));
    luaL_pushresult(&b);
    return 1;
}

// A count of zero or less never enters the loop and yields the empty string.
int str_rep(lua_State* L)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_check_lstr(L, 1, &l);
    int n = luaL_check_int(L, 2);
    luaL_buffinit(L, &b);
    while (n-- > 0) luaL_addlstring(&b, s, l);
    luaL_pushresult(&b);
    return 1;
}

int str_byte(lua_State* L)
{
    size_t l;
    const char* s = luaL_check_lstr(L, 1, &l);
    long pos = posrelat(luaL_opt_long(L, 2, 1), l);
    // Unlike str_sub, a position outside the string is an error. An empty string has no valid
    // position, so even the default of 1 is refused.
    luaL_arg_check(L, 0 < pos && static_cast<size_t>(pos) <= l, 2, "out of range");
    lua_pushnumber(L, static_cast<unsigned char>(s[pos - 1]));
    return 1;
}

int str_char(lua_State* L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; i++) {
        int c = luaL_check_int(L, i);
        // The round trip through unsigned char detects values outside 0 to 255: 256 would come
        // back as 0 and -1 as 255.
        luaL_arg_check(L, static_cast<unsigned char>(c) == c, i, "invalid value");
        luaL_putchar(&b, static_cast<unsigned char>(c));
    }
    luaL_pushresult(&b);
    return 1;
}

// Pattern matching.
constexpr int MAX_CAPTURES = 32;
// Both markers are stored in a capture's len field. They are negative so that they cannot be
// confused with a real length, which is zero or more.
constexpr int CAP_UNFINISHED = -1;
constexpr int CAP_POSITION = -2;
constexpr char ESC = '%';
const char* const SPECIALS = "^$*+?.([%-";

// State of one match attempt. The source pointers borrow the Lua string that stays on the stack as
// an argument. Entries of capture below level are in use; those from level upwards are leftovers
// and must not be read.
struct MatchState
{
    const char* src_init;
    const char* src_end;
    lua_State* L;
    int level;
    struct
    {
        const char* init;
        long len;
    } capture[MAX_CAPTURES];
};

// Maps the digit of "%1" to index 0. "%0" gives -1 and is refused, as is a capture that is still
// open, since its length is not known yet.
int check_capture(MatchState* ms, int l)
{
    l -= '1';
    if (!(0 <= l && l < ms->level && ms->capture[l].len != CAP_UNFINISHED)) lua_error(ms->L, "invalid capture index");
    return l;
}

// Searches from the newest capture down, so nested parentheses close inside out: in "((a)b)" the
// first ')' closes index 1, the second index 0. Position captures are passed over because they
// were never open.
int capture_to_close(MatchState* ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == CAP_UNFINISHED) return level;
    lua_error(ms->L, "invalid pattern capture");
}

// Returns the character after one pattern item, which is where a repetition mark would stand: for
// "[a-z]*" that is the '*'. Malformed items raise an error here, before anything reads beyond the
// pattern's end.
const char* luaI_classend(MatchState* ms, const char* p)
{
    switch (*p++) {
    case ESC:
        if (*p == '\0') lua_error(ms->L, "malformed pattern (ends with `%')");
        return p + 1;
    case '[':
        if (*p == '^') p++;
        // The body runs before ']' is tested, so a ']' in first place belongs to the set, as in
        // "[]]".
        do {
            if (*p == '\0') lua_error(ms->L, "malformed pattern (missing `]')");
            // An escaped character is skipped together with its '%', so "%]" does not end the set.
            if (*(p++) == ESC && *p != '\0') p++;
        } while (*p != ']');
        return p + 1;
    default: return p;
    }
}

// An upper-case class letter is the complement of the lower-case one: for 'D' and c = '7', res is
// 1 and the result 0. A character that names no class stands for itself, so "%." matches only a
// dot.
int match_class(int c, int cl)
{
    int res;
    switch (ToLower(cl)) {
    case 'a': res = IsAlpha(c); break;
    case 'c': res = IsCntrl(c); break;
    case 'd': res = IsDigit(c); break;
    case 'l': res = IsLower(c); break;
    case 'p': res = IsPunct(c); break;
    case 's': res = IsSpace(c); break;
    case 'u': res = IsUpper(c); break;
    case 'w': res = IsAlpha(c) || IsDigit(c); break;
    case 'x': res = IsXDigit(c); break;
    case 'z': res = (c == 0); break;
    default: return (cl == c);
    }
    return IsLower(cl) ? res : !res;
}

// Expects p at '[' and endclass at the closing ']'. A hit returns sig and a miss its opposite, so
// a leading '^' turns both answers round.
int matchbracketclass(int c, const char* p, const char* endclass)
{
    int sig = 1;
    if (*(p + 1) == '^') {
        sig = 0;
        p++;
    }
    while (++p < endclass) {
        if (*p == ESC) {
            p++;
            if (match_class(c, static_cast<unsigned char>(*p))) return sig;
        }
        else if ((*(p + 1) == '-') && (p + 2 < endclass)) {
            // p moves on to the upper bound and the lower one is read two places back. A '-' right
            // before the closing bracket fails the test above and counts as a literal, as in
            // "[a-]".
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        }
        else if (static_cast<unsigned char>(*p) == c) return sig;
    }
    return !sig;
}

int luaI_singlematch(int c, const char* p, const char* ep)
{
    switch (*p) {
    case '.': return 1;
    case ESC: return match_class(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return matchbracketclass(c, p, ep - 1);
    default: return (static_cast<unsigned char>(*p) == c);
    }
}

// Returns the end of the matched text, or nullptr if the pattern does not match at s. The helpers
// below call it for the rest of the pattern, and on failure the capture helpers undo their change
// so that another alternative can be tried.
const char* match(MatchState* ms, const char* s, const char* p, int depth);

// For "%b()" on "(a(b)c)d", cont goes 1, 2, 1, 0 and the result points at 'd'.
const char* matchbalance(MatchState* ms, const char* s, const char* p)
{
    if (*p == 0 || *(p + 1) == 0) lua_error(ms->L, "unbalanced pattern");
    if (*s != *p) return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        // The closing character is tested first, so when both delimiters are the same the second
        // occurrence closes the first.
        if (*s == e) {
            if (--cont == 0) return s + 1;
        }
        else if (*s == b) cont++;
    }
    return nullptr;
}

// Greedy repetition: takes as many characters as fit, then gives them back one by one until the
// rest matches. For "a*ab" on "aaab", i starts at 3, where "ab" fails against "b", and succeeds at
// 2.
const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep, int depth)
{
    long i = 0;
    while ((s + i) < ms->src_end && luaI_singlematch(static_cast<unsigned char>(*(s + i)), p, ep)) i++;
    // Zero repetitions are tried too; for '+' the caller has already consumed the one that is
    // required.
    while (i >= 0) {
        const char* res = match(ms, (s + i), ep + 1, depth);
        if (res) return res;
        i--;
    }
    return nullptr;
}

// Lazy repetition: the rest of the pattern is tried first, and one more character is consumed only
// after it fails.
const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep, int depth)
{
    for (;;) {
        const char* res = match(ms, s, ep + 1, depth);
        if (res != nullptr) return res;
        if (s < ms->src_end && luaI_singlematch(static_cast<unsigned char>(*s), p, ep)) s++;
        else return nullptr;
    }
}

const char* start_capture(MatchState* ms, const char* s, const char* p, int what, int depth)
{
    int level = ms->level;
    if (level >= MAX_CAPTURES) lua_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = match(ms, s, p, depth);
    // Gives the slot back, so a failed branch leaves no capture behind.
    if (res == nullptr) ms->level--;
    return res;
}

const char* end_capture(MatchState* ms, const char* s, const char* p, int depth)
{
    int l = capture_to_close(ms);
    ms->capture[l].len = static_cast<long>(s - ms->capture[l].init);
    const char* res = match(ms, s, p, depth);
    // Reopens the capture, since backtracking may reach this ')' again with a different s.
    if (res == nullptr) ms->capture[l].len = CAP_UNFINISHED;
    return res;
}

const char* match_capture(MatchState* ms, const char* s, int level)
{
    int l = check_capture(ms, level);
    // For a position capture the negative marker becomes a huge size_t, so the length test fails
    // and memcmp is not reached.
    size_t len = ms->capture[l].len;
    if (static_cast<size_t>(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

const char* match(MatchState* ms, const char* s, const char* p, int depth)
{
    // Bounds the C stack. Plain items advance by goto at the same depth; captures, '?' and the
    // repetition helpers recurse and use up depth.
    if (depth > 200) lua_error(ms->L, "pattern too complex");
    depth++;
init:
    switch (*p) {
    case '(':
        if (*(p + 1) == ')') return start_capture(ms, s, p + 2, CAP_POSITION, depth);
        return start_capture(ms, s, p + 1, CAP_UNFINISHED, depth);
    case ')': return end_capture(ms, s, p + 1, depth);
    case ESC:
        switch (*(p + 1)) {
        case 'b':
            s = matchbalance(ms, s, p + 2);
            if (s == nullptr) return nullptr;
            // Skips '%', 'b' and the two delimiters, which matchbalance has already checked to be
            // present.
            p += 4;
            goto init;
        default:
            if (IsDigit(static_cast<unsigned char>(*(p + 1)))) {
                s = match_capture(ms, s, *(p + 1));
                if (s == nullptr) return nullptr;
                p += 2;
                goto init;
            }
            goto dflt;
        }
    case '\0': return s;
    case '$':
        // '$' is an anchor only as the last pattern character; elsewhere it is matched literally.
        if (*(p + 1) == '\0') return (s == ms->src_end) ? s : nullptr;
        goto dflt;
    default:
    dflt: {
        const char* ep = luaI_classend(ms, p);
        // The end test comes before the read. At the end of the source m is 0, yet '?', '*' and
        // '-' can still succeed with nothing consumed.
        int m = s < ms->src_end && luaI_singlematch(static_cast<unsigned char>(*s), p, ep);
        switch (*ep) {
        case '?': {
            const char* res;
            if (m && ((res = match(ms, s + 1, ep + 1, depth)) != nullptr)) return res;
            p = ep + 1;
            goto init;
        }
        case '*': return max_expand(ms, s, p, ep, depth);
        case '+': return (m ? max_expand(ms, s + 1, p, ep, depth) : nullptr);
        case '-': return min_expand(ms, s, p, ep, depth);
        default:
            if (!m) return nullptr;
            s++;
            p = ep;
            goto init;
        }
    }
    }
}

const char* lmemfind(const char* s1, size_t l1, const char* s2, size_t l2)
{
    if (l2 == 0) return s1;
    if (l2 > l1) return nullptr;
    l2--;
    // From here l1 counts the possible start positions: 5 bytes searched for 3 leaves 3. The
    // length check above keeps this subtraction from wrapping.
    l1 = l1 - l2;
    while (l1 > 0) {
        const char* init = static_cast<const char*>(std::memchr(s1, *s2, l1));
        if (init == nullptr) return nullptr;
        init++;
        if (std::memcmp(init, s2 + 1, l2) == 0) return init - 1;
        l1 -= init - s1;
        s1 = init;
    }
    return nullptr;
}

void push_onecapture(MatchState* ms, int i)
{
    int l = static_cast<int>(ms->capture[i].len);
    if (l == CAP_UNFINISHED) lua_error(ms->L, "unfinished capture");
    // A position capture yields a number, counted from 1, instead of text.
    if (l == CAP_POSITION) lua_pushnumber(ms->L, static_cast<double>(ms->capture[i].init - ms->src_init + 1));
    else lua_pushlstring(ms->L, ms->capture[i].init, l);
}

// Pushes nothing when the pattern has no captures; the whole match is not supplied in their place.
int push_captures(MatchState* ms)
{
    luaL_checkstack(ms->L, ms->level, "too many captures");
    for (int i = 0; i < ms->level; i++) push_onecapture(ms, i);
    return ms->level;
}

int str_find(lua_State* L)
{
    size_t l1, l2;
    const char* s = luaL_check_lstr(L, 1, &l1);
    const char* p = luaL_check_lstr(L, 2, &l2);
    long init = posrelat(luaL_opt_long(L, 3, 1), l1) - 1;
    if (init < 0) init = 0;
    else if (static_cast<size_t>(init) > l1) init = static_cast<long>(l1);
    // The mere presence of a fourth argument asks for a plain search; its value is not looked at.
    // Patterns without special characters take the same faster path.
    if (lua_gettop(L) > 3 || std::strpbrk(p, SPECIALS) == nullptr) {
        const char* s2 = lmemfind(s + init, l1 - init, p, l2);
        if (s2) {
            lua_pushnumber(L, static_cast<double>(s2 - s + 1));
            // The end position is inclusive: "b" in "abc" gives 2 and 2. An empty pattern gives an
            // end one below the start.
            lua_pushnumber(L, static_cast<double>(s2 - s + l2));
            return 2;
        }
    }
    else {
        MatchState ms;
        int anchor = (*p == '^') ? (p++, 1) : 0;
        const char* s1 = s + init;
        ms.L = L;
        ms.src_init = s;
        ms.src_end = s + l1;
        // The attempt at src_end is made as well, so a pattern that can match nothing succeeds
        // even on an empty string. An anchored pattern gets one attempt only.
        do {
            const char* res;
            ms.level = 0;
            if ((res = match(&ms, s1, p, 0)) != nullptr) {
                lua_pushnumber(L, static_cast<double>(s1 - s + 1));
                lua_pushnumber(L, static_cast<double>(res - s));
                return push_captures(&ms) + 2;
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

// Appends the replacement for the current match. In a string, "%1" inserts a capture, '%' before a
// non-digit inserts that character, and a lone '%' at the end is dropped. A function is called
// with the captures; if its result is not a string, the match is replaced by nothing.
void add_s(MatchState* ms, luaL_Buffer* b)
{
    lua_State* L = ms->L;
    if (lua_isstring(L, 3)) {
        const char* news = lua_tostring(L, 3);
        size_t l = lua_strlen(L, 3);
        for (size_t i = 0; i < l; i++) {
            if (news[i] != ESC) luaL_putchar(b, news[i]);
            else {
                i++;
                if (i < l && !IsDigit(static_cast<unsigned char>(news[i]))) luaL_putchar(b, news[i]);
                else if (i < l) {
                    int level = check_capture(ms, news[i]);
                    push_onecapture(ms, level);
                    luaL_addvalue(b);
                }
            }
        }
    }
    else {
        int n;
        lua_pushvalue(L, 3);
        n = push_captures(ms);
        lua_rawcall(L, n, 1);
        if (lua_isstring(L, -1)) luaL_addvalue(b);
        else lua_pop(L, 1);
    }
}

int str_gsub(lua_State* L)
{
    size_t srcl;
    const char* src = luaL_check_lstr(L, 1, &srcl);
    const char* p = luaL_check_string(L, 2);
    // The default limit allows one match before each byte and one at the end: an empty pattern on
    // "abc" matches 4 times, so "-" as replacement gives "-a-b-c-".
    int max_s = luaL_opt_int(L, 4, static_cast<int>(srcl + 1));
    int anchor = (*p == '^') ? (p++, 1) : 0;
    int n = 0;
    MatchState ms;
    luaL_Buffer b;
    luaL_arg_check(L, lua_gettop(L) >= 3 && (lua_isstring(L, 3) || lua_isfunction(L, 3)), 3,
                   "string or function expected");
    luaL_buffinit(L, &b);
    ms.L = L;
    ms.src_init = src;
    ms.src_end = src + srcl;
    while (n < max_s) {
        const char* e;
        ms.level = 0;
        e = match(&ms, src, p, 0);
        if (e) {
            n++;
            add_s(&ms, &b);
        }
        // After an empty match or a miss, one source byte is copied to move on; without that the
        // loop would stay in place.
        if (e && e > src) src = e;
        else if (src < ms.src_end) luaL_putchar(&b, *src++);
        else break;
        if (anchor) break;
    }
    // Copies what remains after the limit or the anchor ended the loop.
    luaL_addlstring(&b, src, ms.src_end - src);
    luaL_pushresult(&b);
    lua_pushnumber(L, n);
    return 2;
}

// Format.
constexpr int MAX_ITEM = 512;
constexpr int MAX_FORMAT = 20;

void luaI_addquoted(lua_State* L, luaL_Buffer* b, int arg)
{
    size_t l;
    const char* s = luaL_check_lstr(L, arg, &l);
    luaL_putchar(b, '"');
    while (l--) {
        switch (*s) {
        case '"':
        case '\\':
        case '\n':
            luaL_putchar(b, '\\');
            luaL_putchar(b, *s);
            break;
        // Written as the escape \000 with all three digits, so that a digit following in the text
        // is not read as part of it.
        case '\0': luaL_addlstring(b, "\\000", 4); break;
        default: luaL_putchar(b, *s);
        }
        s++;
    }
    luaL_putchar(b, '"');
}

// Reduces a number to its low 32 bits for the unsigned conversions: -1 becomes 0xFFFFFFFF. NaN
// gives 0, and huge values are clamped first because converting them to long long would be
// undefined.
unsigned NumberBits(double d)
{
    if (d != d) return 0;
    long long v;
    if (d >= 9.2e18) v = 9200000000000000000ll;
    else if (d <= -9.2e18) v = -9200000000000000000ll;
    else v = static_cast<long long>(d);
    return static_cast<unsigned>(static_cast<unsigned long long>(v) & 0xFFFFFFFFull);
}

// Puts the C locale's decimal point back when the process runs under another locale.
void FixDecimalPoint(char* buff)
{
    const char* dp = std::localeconv()->decimal_point;
    if (!dp || (dp[0] == '.' && dp[1] == '\0') || dp[0] == '\0') return;
    size_t dl = std::strlen(dp);
    char* p = std::strstr(buff, dp);
    if (p) {
        *p = '.';
        // Closes the gap left by a separator of several bytes; the + 1 moves the terminating zero
        // too.
        std::memmove(p + 1, p + dl, std::strlen(p + dl) + 1);
    }
}

int str_format(lua_State* L)
{
    int arg = 1;
    const char* strfrmt = luaL_check_string(L, arg);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (*strfrmt) {
        if (*strfrmt != '%') luaL_putchar(&b, *strfrmt++);
        else if (*++strfrmt == '%') luaL_putchar(&b, *strfrmt++);
        else {
            char form[MAX_FORMAT];
            char buff[MAX_ITEM];
            const char* initf = strfrmt;
            form[0] = '%';
            if (IsDigit(static_cast<unsigned char>(*initf)) && *(initf + 1) == '$') {
                // For "%2$s" arg becomes 2 and the increment below makes it 3, because the format
                // string itself is argument 1. Later items without a number continue from there.
                arg = *initf - '0';
                initf += 2;
            }
            arg++;
            const char* p = initf;
            while (IsFormatFlag(*p) && p - initf < 5) p++;
            if (IsDigit(static_cast<unsigned char>(*p))) p++;
            if (IsDigit(static_cast<unsigned char>(*p))) p++;
            if (*p == '.') {
                p++;
                if (IsDigit(static_cast<unsigned char>(*p))) p++;
                if (IsDigit(static_cast<unsigned char>(*p))) p++;
            }
            if (IsDigit(static_cast<unsigned char>(*p))) lua_error(L, "invalid format (width or precision too long)");
            strfrmt = p + 1;
            size_t flen = static_cast<size_t>(strfrmt - initf);
            // At most '%', five flags, two width digits, a dot, two precision digits, the letter
            // and the zero: 13 bytes, within MAX_FORMAT.
            std::memcpy(form + 1, initf, flen);
            form[flen + 1] = 0;
            // A bare "%d" or "%s" (no flags, width or precision) is written directly: the same text
            // the C library's formatting gives.
            if (flen == 1 && (*p == 'd' || *p == 'i')) {
                long long v = luaL_check_int(L, arg);
                char* end = buff + sizeof buff;
                char* q = end;
                const bool negative = v < 0;
                // Negating in unsigned arithmetic has no overflow. The digits are then written
                // backwards from the end of buff.
                unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                do {
                    *--q = static_cast<char>('0' + u % 10);
                    u /= 10;
                } while (u != 0);
                if (negative) *--q = '-';
                luaL_addlstring(&b, q, static_cast<size_t>(end - q));
                continue;
            }
            if (flen == 1 && *p == 's') {
                size_t l;
                const char* s = luaL_check_lstr(L, arg, &l);
                // Long strings are added as Lua values, embedded zeros included, and never pass
                // through buff.
                if (l >= 100) {
                    lua_pushvalue(L, arg);
                    luaL_addvalue(&b);
                }
                else luaL_addlstring(&b, s, std::strlen(s));  // up to an embedded zero, as "%s" prints
                continue;
            }
            switch (*p) {
            case 'c':
                std::snprintf(buff, sizeof buff, form, static_cast<int>(static_cast<unsigned char>(luaL_check_int(L, arg))));
                break;
            case 'd':
            case 'i':
                std::snprintf(buff, sizeof buff, form, luaL_check_int(L, arg));
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                std::snprintf(buff, sizeof buff, form, NumberBits(luaL_check_number(L, arg)));
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                std::snprintf(buff, sizeof buff, form, luaL_check_number(L, arg));
                FixDecimalPoint(buff);
                break;
            case 'q':
                luaI_addquoted(L, &b, arg);
                continue;
            case 's': {
                size_t l;
                const char* s = luaL_check_lstr(L, arg, &l);
                // Without a precision, 100 or more bytes already fill any two-digit width, so no
                // padding is lost. With a precision the output is at most 99 characters and fits
                // buff.
                if (!std::strchr(form, '.') && l >= 100) {
                    lua_pushvalue(L, arg);
                    luaL_addvalue(&b);
                    continue;
                }
                std::snprintf(buff, sizeof buff, form, s);
                break;
            }
            // Also reached when the format ends after '%': *p is then the zero, and the error
            // keeps the loop from reading past it.
            default: lua_error(L, "invalid option in `format'");
            }
            luaL_addlstring(&b, buff, std::strlen(buff));
        }
    }
    luaL_pushresult(&b);
    return 1;
}

// "ascii" and "strbyte" are two names for one function.
const luaL_reg strlib[] = {
    {"strlen", str_len},     {"strsub", str_sub},   {"strlower", str_lower}, {"strupper", str_upper},
    {"strchar", str_char},   {"strrep", str_rep},   {"ascii", str_byte},     {"strbyte", str_byte},
    {"format", str_format},  {"strfind", str_find}, {"gsub", str_gsub},
};

}  // namespace

ZAMTA_EXPORT_C void lua_strlibopen(lua_State* L) { luaL_openl(L, strlib); }

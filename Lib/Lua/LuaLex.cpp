// Lexical analyser of the script dialect: Lua 4.0's tokens plus "<<", ">>", the single-character
// bit operators and hexadecimal numerals.
#include "Lua/LuaParser.h"

#include <cstdio>
#include <cstring>

static const char* const token2string[] = {
    "and", "break", "do", "else", "elseif", "end", "for", "function", "if", "local", "nil", "not", "or",
    "repeat", "return", "then", "until", "while", "", "..", "...", "==", ">=", "<=", "~=", "", "", "<eof>",
    "<<", ">>"};

void luaX_init(lua_State* L)
{
    for (int i = 0; i < NUM_RESERVED; i++) {
        TString* ts = luaS_new(L, token2string[i]);
        ts->marked = static_cast<unsigned char>(RESERVEDMARK + i);
    }
}

#define MAXSRC 80

void luaX_checklimit(LexState* ls, int val, int limit, const char* msg)
{
    if (val > limit) {
        char buff[100];
        std::snprintf(buff, sizeof buff, "too many %.50s (limit=%d)", msg, limit);
        luaX_error(ls, buff, ls->t.token);
    }
}

void luaX_syntaxerror(LexState* ls, const char* s, const char* token)
{
    char buff[MAXSRC];
    luaO_chunkid(buff, ls->source->str, sizeof buff);
    luaO_verror(ls->L, "%.99s;\n  last token read: `%.30s' at line %d in %.80s", s, token, ls->linenumber, buff);
}

void luaX_token2str(int token, char* s)
{
    if (token < 256) {
        s[0] = static_cast<char>(token);
        s[1] = '\0';
    }
    else std::strcpy(s, token2string[token - FIRST_RESERVED]);
}

static void luaX_invalidchar(LexState* ls, int c)
{
    char buff[8];
    std::snprintf(buff, sizeof buff, "0x%02X", c & 0xFF);
    luaX_syntaxerror(ls, "invalid control char", buff);
}

void luaX_error(LexState* ls, const char* s, int token)
{
    char buff[TK_SHR - FIRST_RESERVED + 40];
    if (token == TK_NAME || token == TK_STRING || token == TK_NUMBER) {
        std::string text = ls->buff.substr(0, 30);
        luaX_syntaxerror(ls, s, text.c_str());
    }
    luaX_token2str(token, buff);
    luaX_syntaxerror(ls, s, buff);
}

#define next(LS) (LS->current = zgetc(LS->z))

static void inclinenumber(LexState* LS)
{
    next(LS);
    ++LS->linenumber;
    luaX_checklimit(LS, LS->linenumber, MAX_INT, "lines in a chunk");
}

void luaX_setinput(lua_State* L, LexState* LS, ZIO* z, TString* source)
{
    LS->L = L;
    LS->lookahead.token = TK_EOS;
    LS->z = z;
    LS->fs = nullptr;
    LS->linenumber = 1;
    LS->nesting = 0;
    LS->lastline = 1;
    LS->source = source;
    next(LS);
    if (LS->current == '#') {
        do {
            next(LS);
        } while (LS->current != '\n' && LS->current != EOZ);
    }
}

static bool isdigitc(int c) { return c >= '0' && c <= '9'; }
static bool isalphac(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static bool isalnumc(int c) { return isalphac(c) || isdigitc(c); }

#define save(LS, c) (LS->buff.push_back(static_cast<char>(c)))
#define save_and_next(LS) (save(LS, LS->current), next(LS))

static void read_number(LexState* LS, int comma, SemInfo* seminfo)
{
    LS->buff.clear();
    if (comma) save(LS, '.');
    while (isdigitc(LS->current)) save_and_next(LS);
    if (LS->current == '.') {
        save_and_next(LS);
        if (LS->current == '.') {
            save_and_next(LS);
            luaX_error(LS, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
        }
    }
    while (isdigitc(LS->current)) save_and_next(LS);
    if (LS->current == 'x') {
        save_and_next(LS);
        while (isdigitc(LS->current) || (LS->current >= 'a' && LS->current <= 'f')) save_and_next(LS);
    }
    while (isdigitc(LS->current)) save_and_next(LS);
    if (LS->current == 'e' || LS->current == 'E') {
        save_and_next(LS);
        if (LS->current == '+' || LS->current == '-') save_and_next(LS);
        while (isdigitc(LS->current)) save_and_next(LS);
    }
    if (!luaO_str2d(LS->buff.c_str(), &seminfo->r)) luaX_error(LS, "malformed number", TK_NUMBER);
}

static void read_long_string(LexState* LS, SemInfo* seminfo)
{
    int cont = 0;
    LS->buff.clear();
    save(LS, '[');
    save_and_next(LS);
    if (LS->current == '\n') inclinenumber(LS);
    for (;;) {
        switch (LS->current) {
        case EOZ: luaX_error(LS, "unfinished long string", TK_EOS);
        case '[':
            save_and_next(LS);
            if (LS->current == '[') {
                cont++;
                save_and_next(LS);
            }
            continue;
        case ']':
            save_and_next(LS);
            if (LS->current == ']') {
                if (cont == 0) goto endloop;
                cont--;
                save_and_next(LS);
            }
            continue;
        case '\n':
            save(LS, '\n');
            inclinenumber(LS);
            continue;
        default: save_and_next(LS);
        }
    }
endloop:
    save_and_next(LS);
    seminfo->ts = luaS_newlstr(LS->L, LS->buff.data() + 2, LS->buff.size() - 4);
}

static void read_string(LexState* LS, int del, SemInfo* seminfo)
{
    LS->buff.clear();
    save_and_next(LS);
    while (LS->current != del) {
        switch (LS->current) {
        case EOZ:
        case '\n': luaX_error(LS, "unfinished string", TK_STRING);
        case '\\':
            next(LS);
            switch (LS->current) {
            case 'a': save(LS, '\a'); next(LS); break;
            case 'b': save(LS, '\b'); next(LS); break;
            case 'f': save(LS, '\f'); next(LS); break;
            case 'n': save(LS, '\n'); next(LS); break;
            case 'r': save(LS, '\r'); next(LS); break;
            case 't': save(LS, '\t'); next(LS); break;
            case 'v': save(LS, '\v'); next(LS); break;
            case '\n':
                save(LS, '\n');
                inclinenumber(LS);
                break;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
                int c = 0, i = 0;
                do {
                    c = 10 * c + (LS->current - '0');
                    next(LS);
                } while (++i < 3 && isdigitc(LS->current));
                if (c > 255) {
                    save(LS, c & 0xFF);
                    luaX_error(LS, "escape sequence too large", TK_STRING);
                }
                save(LS, c);
                break;
            }
            case EOZ: break;
            default: save_and_next(LS);
            }
            break;
        default: save_and_next(LS);
        }
    }
    save_and_next(LS);
    seminfo->ts = luaS_newlstr(LS->L, LS->buff.data() + 1, LS->buff.size() - 2);
}

int luaX_lex(LexState* LS, SemInfo* seminfo)
{
    for (;;) {
        switch (LS->current) {
        case ' ':
        case '\t':
        case '\r':
        case '\f':
        case '\v': next(LS); continue;
        case '\n': inclinenumber(LS); continue;
        case '$': luaX_error(LS, "unexpected `$' (pragmas are no longer supported)", LS->current);
        case '-':
            next(LS);
            if (LS->current != '-') return '-';
            do {
                next(LS);
            } while (LS->current != '\n' && LS->current != EOZ);
            continue;
        case '[':
            next(LS);
            if (LS->current != '[') return '[';
            read_long_string(LS, seminfo);
            return TK_STRING;
        case '=':
            next(LS);
            if (LS->current != '=') return '=';
            next(LS);
            return TK_EQ;
        case '<':
            next(LS);
            if (LS->current == '<') {
                next(LS);
                return TK_SHL;
            }
            if (LS->current != '=') return '<';
            next(LS);
            return TK_LE;
        case '>':
            next(LS);
            if (LS->current == '>') {
                next(LS);
                return TK_SHR;
            }
            if (LS->current != '=') return '>';
            next(LS);
            return TK_GE;
        case '~':
            next(LS);
            if (LS->current != '=') return '~';
            next(LS);
            return TK_NE;
        case '"':
        case '\'': read_string(LS, LS->current, seminfo); return TK_STRING;
        case '.':
            next(LS);
            if (LS->current == '.') {
                next(LS);
                if (LS->current == '.') {
                    next(LS);
                    return TK_DOTS;
                }
                return TK_CONCAT;
            }
            if (!isdigitc(LS->current)) return '.';
            read_number(LS, 1, seminfo);
            return TK_NUMBER;
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            read_number(LS, 0, seminfo);
            return TK_NUMBER;
        case EOZ: return TK_EOS;
        case '_':
            goto tname;
        default:
            if (!isalphac(LS->current)) {
                int c = LS->current;
                if (c < 32 || c == 127) luaX_invalidchar(LS, c);
                next(LS);
                return c;
            }
        tname: {
            LS->buff.clear();
            do {
                save_and_next(LS);
            } while (isalnumc(LS->current));
            TString* ts = luaS_newlstr(LS->L, LS->buff.data(), LS->buff.size());
            if (ts->marked >= RESERVEDMARK && ts->marked < RESERVEDMARK + NUM_RESERVED)
                return ts->marked - RESERVEDMARK + FIRST_RESERVED;
            seminfo->ts = ts;
            return TK_NAME;
        }
        }
    }
}

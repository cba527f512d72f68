// Input and output library. Only its error-message function is opened by the system's states;
// the whole library is available to other embedders.
#include "Lua/LuaAuxLib.h"
#include "Lua/LuaLib.h"
#include "Lua/LuaObject.h"
#include "ZamtaCore/Heap.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int LEVELS1 = 12;
constexpr int LEVELS2 = 10;

int errorfb(lua_State* L)
{
    int level = 1;
    int firstpart = 1;
    lua_Debug ar;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, "error: ");
    luaL_addstring(&b, luaL_check_string(L, 1));
    luaL_addstring(&b, "\n");
    while (lua_getstack(L, level++, &ar)) {
        char buff[120];
        if (level == 2) luaL_addstring(&b, "stack traceback:\n");
        else if (level > LEVELS1 && firstpart) {
            if (!lua_getstack(L, level + LEVELS2, &ar)) level--;
            else {
                luaL_addstring(&b, "       ...\n");
                while (lua_getstack(L, level + LEVELS2, &ar)) level++;
            }
            firstpart = 0;
            continue;
        }
        std::snprintf(buff, sizeof buff, "%4d:  ", level - 1);
        luaL_addstring(&b, buff);
        lua_getinfo(L, "Snl", &ar);
        switch (*ar.namewhat) {
        case 'g':
        case 'l':
            std::snprintf(buff, sizeof buff, "function `%.50s'", ar.name);
            break;
        case 'f':
            std::snprintf(buff, sizeof buff, "method `%.50s'", ar.name);
            break;
        case 't':
            std::snprintf(buff, sizeof buff, "`%.50s' tag method", ar.name);
            break;
        default:
            if (*ar.what == 'm') std::snprintf(buff, sizeof buff, "main of %.70s", ar.short_src);
            else if (*ar.what == 'C') std::snprintf(buff, sizeof buff, "%.70s", ar.short_src);
            else std::snprintf(buff, sizeof buff, "function <%d:%.70s>", ar.linedefined, ar.short_src);
            ar.source = nullptr;
        }
        luaL_addstring(&b, buff);
        if (ar.currentline > 0) {
            std::snprintf(buff, sizeof buff, " at line %d", ar.currentline);
            luaL_addstring(&b, buff);
        }
        if (ar.source) {
            std::snprintf(buff, sizeof buff, " [%.70s]", ar.short_src);
            luaL_addstring(&b, buff);
        }
        luaL_addstring(&b, "\n");
    }
    luaL_pushresult(&b);
    lua_getglobal(L, LUA_ALERT);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        lua_rawcall(L, 1, 0);
    }
    return 0;
}

// Files. The library keeps its tags and the references of "_INPUT" and "_OUTPUT" in a user
// datum that is the upvalue of the file functions.
struct IOCtrl
{
    int ref[2];
    int iotag;
    int closedtag;
};

const char* const filenames[] = {"_INPUT", "_OUTPUT"};
constexpr int INFILE = 0;
constexpr int OUTFILE = 1;

int pushresult(lua_State* L, int i)
{
    if (i) {
        lua_pushuserdata(L, nullptr);
        return 1;
    }
    lua_pushnil(L);
    lua_pushstring(L, std::strerror(errno));
    lua_pushnumber(L, errno);
    return 3;
}

FILE* gethandle(lua_State* L, IOCtrl* ctrl, int f)
{
    void* p = lua_touserdata(L, f);
    if (p != nullptr) {
        int ftag = lua_tag(L, f);
        if (ftag == ctrl->iotag) return static_cast<FILE*>(p);
        if (ftag == ctrl->closedtag) lua_error(L, "cannot access a closed file");
    }
    return nullptr;
}

FILE* getnonullfile(lua_State* L, IOCtrl* ctrl, int arg)
{
    FILE* f = gethandle(L, ctrl, arg);
    luaL_arg_check(L, f, arg, "invalid file handle");
    return f;
}

FILE* getfilebyref(lua_State* L, IOCtrl* ctrl, int inout)
{
    lua_getglobals(L);
    lua_getref(L, ctrl->ref[inout]);
    lua_rawget(L, -2);
    FILE* f = gethandle(L, ctrl, -1);
    if (f == nullptr) luaL_verror(L, "global variable `%.10s' is not a file handle", filenames[inout]);
    return f;
}

void setfilebyname(lua_State* L, IOCtrl* ctrl, FILE* f, const char* name)
{
    lua_pushusertag(L, f, ctrl->iotag);
    lua_setglobal(L, name);
}

#define getfile(L, ctrl, arg) (gethandle(L, ctrl, arg))
#define getctrl(L) (static_cast<IOCtrl*>(lua_touserdata(L, -1)))

int closefile(lua_State* L, IOCtrl* ctrl, FILE* f)
{
    if (f == stdin || f == stdout || f == stderr) return 1;
    lua_pushusertag(L, f, ctrl->iotag);
    lua_settag(L, ctrl->closedtag);
    lua_pop(L, 1);
    return std::fclose(f) == 0;
}

int io_close(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    return pushresult(L, closefile(L, ctrl, getnonullfile(L, ctrl, 1)));
}

int file_collect(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    FILE* f = getnonullfile(L, ctrl, 1);
    if (f != stdin && f != stdout && f != stderr) closefile(L, ctrl, f);
    return 0;
}

int io_open(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    FILE* f = std::fopen(luaL_check_string(L, 1), luaL_check_string(L, 2));
    if (f) {
        lua_pushusertag(L, f, ctrl->iotag);
        return 1;
    }
    return pushresult(L, 0);
}

int setreturn(lua_State* L, IOCtrl* ctrl, FILE* f, int inout)
{
    if (f == nullptr) return pushresult(L, 0);
    lua_pushusertag(L, f, ctrl->iotag);
    lua_setglobal(L, filenames[inout]);
    lua_pushusertag(L, f, ctrl->iotag);
    return 1;
}

int io_fromto(lua_State* L, int inout, const char* mode)
{
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    FILE* current;
    if (lua_isnull(L, 1)) {
        closefile(L, ctrl, getfilebyref(L, ctrl, inout));
        current = (inout == 0) ? stdin : stdout;
    }
    else if (lua_tag(L, 1) == ctrl->iotag) current = static_cast<FILE*>(lua_touserdata(L, 1));
    else {
        const char* s = luaL_check_string(L, 1);
        current = (*s == '|') ? nullptr : std::fopen(s, mode);
    }
    return setreturn(L, ctrl, current, inout);
}

int io_readfrom(lua_State* L) { return io_fromto(L, INFILE, "r"); }
int io_writeto(lua_State* L) { return io_fromto(L, OUTFILE, "w"); }

int io_appendto(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    FILE* current = std::fopen(luaL_check_string(L, 1), "a");
    return setreturn(L, ctrl, current, OUTFILE);
}

int read_number(FILE* f, double* d)
{
    char buff[64];
    int n = 0;
    int c = std::fgetc(f);
    while (c == ' ' || (c >= '\t' && c <= '\r')) c = std::fgetc(f);
    while (c != EOF && n < 63 && std::strchr("0123456789+-.eExXabcdefABCDEF", c)) {
        buff[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    buff[n] = 0;
    if (n == 0) return 0;
    return luaO_str2d(buff, d);
}

int read_word(lua_State* L, FILE* f)
{
    int c;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    do {
        c = std::fgetc(f);
    } while (c == ' ' || (c >= '\t' && c <= '\r'));
    while (c != EOF && !(c == ' ' || (c >= '\t' && c <= '\r'))) {
        luaL_putchar(&b, c);
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    luaL_pushresult(&b);
    return lua_strlen(L, -1) > 0;
}

int read_line(lua_State* L, FILE* f)
{
    int n = 0;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        char* p = luaL_prepbuffer(&b);
        if (!std::fgets(p, LUAL_BUFFERSIZE, f)) break;
        n = static_cast<int>(std::strlen(p));
        if (n > 0 && p[n - 1] == '\n') {
            luaL_addsize(&b, n - 1);
            luaL_pushresult(&b);
            return 1;
        }
        luaL_addsize(&b, n);
    }
    luaL_pushresult(&b);
    return lua_strlen(L, -1) > 0;
}

void read_file(lua_State* L, FILE* f)
{
    size_t len = 0;
    size_t size = 512;
    char* buffer = nullptr;
    for (;;) {
        char* newbuffer = static_cast<char*>(zamta_realloc(buffer, size, __FILE__, __LINE__, "lua read_file()"));
        if (newbuffer == nullptr) {
            zamta_free(buffer);
            lua_error(L, "not enough memory to read a file");
        }
        buffer = newbuffer;
        len += std::fread(buffer + len, sizeof(char), size - len, f);
        if (len < size) break;
        size *= 2;
    }
    lua_pushlstring(L, buffer, len);
    zamta_free(buffer);
}

int read_chars(lua_State* L, FILE* f, size_t n)
{
    char statbuff[512];
    char* buff = n <= sizeof statbuff ? statbuff : static_cast<char*>(zamta_malloc(n, __FILE__, __LINE__, "n malloc", 0));
    if (buff == nullptr) lua_error(L, "not enough memory to read a file");
    n = std::fread(buff, sizeof(char), n, f);
    lua_pushlstring(L, buff, n);
    if (buff != statbuff) zamta_free(buff);
    return n > 0;
}

int io_read(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    int lastarg = lua_gettop(L) - 1;
    int firstarg = 1;
    FILE* f = gethandle(L, ctrl, firstarg);
    int n;
    if (f) firstarg++;
    else f = getfilebyref(L, ctrl, INFILE);
    lua_pop(L, 1);
    if (firstarg > lastarg) {
        lastarg = firstarg;
        lua_pushstring(L, "*l");
    }
    luaL_checkstack(L, lastarg - firstarg + 1, "too many arguments");
    for (n = firstarg; n <= lastarg; n++) {
        int success;
        if (lua_isnumber(L, n)) success = read_chars(L, f, static_cast<size_t>(lua_tonumber(L, n)));
        else {
            const char* p = luaL_check_string(L, n);
            if (p[0] != '*') lua_error(L, "read patterns are deprecated");
            switch (p[1]) {
            case 'n': {
                double d;
                if (!read_number(f, &d)) goto endloop;
                lua_pushnumber(L, d);
                success = 1;
                break;
            }
            case 'l': success = read_line(L, f); break;
            case 'a':
                read_file(L, f);
                success = 1;
                break;
            case 'w': success = read_word(L, f); break;
            default: luaL_argerror(L, n, "invalid format");
            }
        }
        if (!success) {
            lua_pop(L, 1);
            break;
        }
    }
endloop:
    return n - firstarg;
}

int io_write(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    int lastarg = lua_gettop(L) - 1;
    int arg = 1;
    int status = 1;
    FILE* f = gethandle(L, ctrl, arg);
    if (f) arg++;
    else f = getfilebyref(L, ctrl, OUTFILE);
    for (; arg <= lastarg; arg++) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            char buff[40];
            std::snprintf(buff, sizeof buff, "%s", lua_tostring(L, arg));
            status = status && std::fputs(buff, f) != EOF;
        }
        else {
            size_t l;
            const char* s = luaL_check_lstr(L, arg, &l);
            status = status && (std::fwrite(s, sizeof(char), l, f) == l);
        }
    }
    return pushresult(L, status);
}

int io_seek(lua_State* L)
{
    static const int mode[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    static const char* const modenames[] = {"set", "cur", "end", nullptr};
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    FILE* f = getnonullfile(L, ctrl, 1);
    int op = luaL_findstring(luaL_opt_string(L, 2, "cur"), modenames);
    long offset = luaL_opt_long(L, 3, 0);
    luaL_arg_check(L, op != -1, 2, "invalid mode");
    op = std::fseek(f, offset, mode[op]);
    if (op) return pushresult(L, 0);
    lua_pushnumber(L, std::ftell(f));
    return 1;
}

int io_flush(lua_State* L)
{
    IOCtrl* ctrl = getctrl(L);
    lua_pop(L, 1);
    FILE* f = gethandle(L, ctrl, 1);
    luaL_arg_check(L, f || lua_isnull(L, 1), 1, "invalid file handle");
    return pushresult(L, std::fflush(f) == 0);
}

int io_execute(lua_State* L)
{
    luaL_check_string(L, 1);
    lua_error(L, "execute() is not supported");
}

int io_remove(lua_State* L) { return pushresult(L, std::remove(luaL_check_string(L, 1)) == 0); }

int io_rename(lua_State* L)
{
    return pushresult(L, std::rename(luaL_check_string(L, 1), luaL_check_string(L, 2)) == 0);
}

int io_tmpname(lua_State* L) { lua_error(L, "tmpname() is dangerous, and not supported"); }

int io_getenv(lua_State* L)
{
    lua_pushstring(L, std::getenv(luaL_check_string(L, 1)));
    return 1;
}

int io_clock(lua_State* L)
{
    lua_pushnumber(L, static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
    return 1;
}

int io_date(lua_State* L)
{
    char b[256];
    const char* s = luaL_opt_string(L, 1, "%c");
    time_t t;
    std::time(&t);
    struct tm tmr;
    localtime_r(&t, &tmr);
    if (std::strftime(b, sizeof b, s, &tmr)) lua_pushstring(L, b);
    else lua_error(L, "invalid `date' format");
    return 1;
}

int setloc(lua_State* L)
{
    static const int cat[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    static const char* const catnames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
    int op = luaL_findstring(luaL_opt_string(L, 2, "all"), catnames);
    luaL_arg_check(L, op != -1, 2, "invalid option");
    lua_pushstring(L, std::setlocale(cat[op], luaL_check_string(L, 1)));
    return 1;
}

int io_exit(lua_State* L) { std::exit(luaL_opt_int(L, 1, EXIT_SUCCESS)); }

int io_debug(lua_State* L)
{
    for (;;) {
        char buffer[250];
        std::fprintf(stderr, "lua_debug> ");
        if (std::fgets(buffer, sizeof buffer, stdin) == nullptr || std::strcmp(buffer, "cont\n") == 0) return 0;
        lua_dostring(L, buffer);
        lua_settop(L, 0);
    }
}

const luaL_reg iolib[] = {
    {LUA_ERRORMESSAGE, errorfb}, {"clock", io_clock},     {"date", io_date},       {"debug", io_debug},
    {"execute", io_execute},     {"exit", io_exit},       {"getenv", io_getenv},   {"remove", io_remove},
    {"rename", io_rename},       {"setlocale", setloc},   {"tmpname", io_tmpname},
};

const luaL_reg iolibtag[] = {
    {"appendto", io_appendto}, {"closefile", io_close}, {"flush", io_flush}, {"openfile", io_open},
    {"read", io_read},         {"readfrom", io_readfrom}, {"seek", io_seek}, {"write", io_write},
    {"writeto", io_writeto},
};

}  // namespace

ZAMTA_EXPORT_C void lua_iolibopen(lua_State* L)
{
    IOCtrl* ctrl = static_cast<IOCtrl*>(lua_newuserdata(L, sizeof(IOCtrl)));
    luaL_openl(L, iolib);
    ctrl->iotag = lua_newtag(L);
    ctrl->closedtag = lua_newtag(L);
    for (const luaL_reg& r : iolibtag) {
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, r.func, 1);
        lua_setglobal(L, r.name);
    }
    lua_pushstring(L, filenames[INFILE]);
    ctrl->ref[INFILE] = lua_ref(L, 1);
    lua_pushstring(L, filenames[OUTFILE]);
    ctrl->ref[OUTFILE] = lua_ref(L, 1);
    setfilebyname(L, ctrl, stdin, "_INPUT");
    setfilebyname(L, ctrl, stdout, "_OUTPUT");
    setfilebyname(L, ctrl, stdin, "_STDIN");
    setfilebyname(L, ctrl, stdout, "_STDOUT");
    setfilebyname(L, ctrl, stderr, "_STDERR");
    lua_pushcclosure(L, file_collect, 1);
    lua_settagmethod(L, ctrl->iotag, "gc");
}

ZAMTA_EXPORT_C void lua_ioerrorlibopen(lua_State* L)
{
    lua_pushcfunction(L, errorfb);
    lua_setglobal(L, LUA_ERRORMESSAGE);
}

// The SQL statement source a service host gives its services: connections whose statements take
// named parameters (":name") and deliver their rows one by one before completion. The text
// "#:now" in a statement stands for the current Greenwich time, filled in by the source. Outside
// text only ever travels as a parameter.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixTsqlRowUser
{
public:
    // One row, each column as text (null columns empty).
    virtual void onTsqlRow(const std::vector<std::u16string>& columns) = 0;
    virtual void onTsqlComplete() = 0;
    virtual void onTsqlError(const WChar* text) = 0;

protected:
    ~PixTsqlRowUser() = default;
};

class PixTsqlStatement
{
public:
    virtual void bindInteger(const char* name, s64 value) = 0;
    virtual void bindText(const char* name, const std::u16string& value) = 0;
    // Runs the statement; rows, then completion or an error, go to the user (possibly before
    // this returns). The user may release the statement from its completion or error callback.
    virtual void execute(PixTsqlRowUser* user) = 0;
    virtual void release() = 0;

protected:
    ~PixTsqlStatement() = default;
};

class PixTsqlConnection
{
public:
    // Null (and the error text) when the statement cannot be prepared.
    virtual PixTsqlStatement* prepare(const char* sql, std::u16string* error) = 0;
    virtual void release() = 0;

protected:
    ~PixTsqlConnection() = default;
};

class PixTsqlStmtSource
{
public:
    // Null (and the error text) when no connection can be made.
    virtual PixTsqlConnection* newConnection(std::u16string* error) = 0;

protected:
    ~PixTsqlStmtSource() = default;
};

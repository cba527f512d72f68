// The host side of data-warehouse facts: writes every fact of the service
// "dataWarehouseFactSender" as one UTF-8 line into a file per local day, named
// "<prefix>.YYYYMMDD.<suffix>" ("datawarehouse" and "txt" unless the environment variables
// ZAMTADATAWAREHOUSEFACTFILEPREFIX and ZAMTADATAWAREHOUSEFACTFILESUFFIX are both set). A line is
//
//     "<sender's address>",<handler text>,<time>,<query>
//
// Lines are buffered and written, one write at a time, once more than 128 characters wait; the
// rest is written when the day rolls (into the old day's file), when the file system changes and
// when the handler is deleted.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiTfsFileSystem;
class PiTimeClock;
class PixFactSink;
class PoxFactMan;

class ZAMTA_NETCLIENT_API PoxDataWarehouseFactHandler
{
public:
    virtual void registerWith(PoxFactMan* receiver) = 0;
    // Opens the day's file (a file of an earlier file system is written out and released).
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual PixFactSink* factSink() = 0;
    // The clock of the line times and the date (the platform clock by default).
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    // Writes what is buffered; the handler goes once its writes have ended. Stop the receiver
    // first.
    virtual void deleteMe() = 0;

protected:
    ~PoxDataWarehouseFactHandler() = default;
};

ZAMTA_NETCLIENT_API PoxDataWarehouseFactHandler* NewDataWarehouseFactHandler();

// The daily file name for a date (month 1 to 12).
ZAMTA_NETCLIENT_API std::u16string DataWarehouseFactFileName(int year, int month, int day);
// The handler text as written into a line: a sender's "code,doid,x,y,z" stays as it is; any other
// text loses a final line feed and NUL and has backslashes, control characters, quotes and commas
// escaped (so it stays one field of one line).
ZAMTA_NETCLIENT_API std::u16string DataWarehouseHandlerField(const WChar* text);

// Copies between local file systems that go straight to the files: the files of one folder are
// staged beside their targets, synced together on a few threads, then put in place in order, off
// the main thread when there is an event queue to bring the completion back.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PiEventQueue;
class PiTfsFileSystem;

// What a local file system tells a copy that works on its files directly.
class PiTfsLocalFileSystem
{
public:
    // The root (UTF-8) and the event queue (may be null); false when reads and writes of the file
    // system do more than the files show (statistics), so that a copy must go through it.
    virtual bool localFiles(std::string* root, PiEventQueue** queue) = 0;

protected:
    ~PiTfsLocalFileSystem() = default;
};

// The local face of fs, or null.
PiTfsLocalFileSystem* TfsLocalFilesOf(PiTfsFileSystem* fs);

// One file of a copy: names below the source and the destination root.
struct TfsLocalCopyFile
{
    std::u16string from;
    std::u16string to;
};

// Copies the files in order, each with the result a whole read of the source and a replace of the
// destination through the file systems would have, and stops before the first one that fails,
// which it leaves as it was for the caller to copy through the file systems (and so report as they
// report). *copied gets how many were copied. The request always completes; with a queue it runs
// on a thread of its own and completes from the queue.
PixTaskRequest* NewTfsLocalCopyRequest(const std::string& sourceRoot, const std::string& destinationRoot,
                                       PiEventQueue* queue, std::vector<TfsLocalCopyFile> files, size_t* copied);

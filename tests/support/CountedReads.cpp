/*
 * Counts the bytes SQLite reads from main database files by putting a file layer of its own in
 * front of the process's default one and passing each call through to it. The constructor copies
 * the default vfs, swaps in its own xOpen and registers the copy as the new default. Each
 * connection opened afterwards then gets File objects whose base points at this file's method
 * table and whose tail holds the file the layer below opened. xRead adds to one shared atomic
 * counter, and only for files opened as main databases; the destructor restores the previous
 * default.
 */
#include "CountedReads.h"

#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace {

// Shared by every file of the layer; atomic because connections on different threads may read at
// the same time.
std::atomic<qint64> counted{0};
sqlite3_vfs* below = nullptr;
// Lives for the whole program, as SQLite keeps the registered pointer until it is unregistered.
sqlite3_vfs layer{};

// A file of the layer: the file below it follows it in the same allocation.
struct File {
    // Kept as the first member so the sqlite3_file pointer SQLite passes in can be cast to File.
    sqlite3_file base;
    bool mainDb;
    // The file below sits right after this struct, in the extra space szOsFile reserves.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

int xClose(sqlite3_file* f) { return of(f)->real()->pMethods->xClose(of(f)->real()); }
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    // Journals, WAL and temporary files are passed through without being counted.
    if (of(f)->mainDb) counted += n;
    return of(f)->real()->pMethods->xRead(of(f)->real(), buf, n, at);
}
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    return of(f)->real()->pMethods->xWrite(of(f)->real(), buf, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return of(f)->real()->pMethods->xTruncate(of(f)->real(), size); }
int xSync(sqlite3_file* f, int flags) { return of(f)->real()->pMethods->xSync(of(f)->real(), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return of(f)->real()->pMethods->xFileSize(of(f)->real(), size); }
int xLock(sqlite3_file* f, int l) { return of(f)->real()->pMethods->xLock(of(f)->real(), l); }
int xUnlock(sqlite3_file* f, int l) { return of(f)->real()->pMethods->xUnlock(of(f)->real(), l); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) { return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg); }
int xSectorSize(sqlite3_file* f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); }
int xDeviceCharacteristics(sqlite3_file* f) { return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real()); }
int xShmMap(sqlite3_file* f, int i, int size, int extend, void volatile** p) {
    return of(f)->real()->pMethods->xShmMap(of(f)->real(), i, size, extend, p);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return of(f)->real()->pMethods->xShmLock(of(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), deleteFlag); }
// No memory-mapped reads: every page comes through xRead, where it is counted.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** p) {
    *p = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 of the table carries the shared-memory and fetch entries, which all forward except
// fetch.
const sqlite3_io_methods methods = {3,         xClose,       xRead,      xWrite,     xTruncate,  xSync,
                                    xFileSize, xLock,        xUnlock,    xCheckReservedLock,    xFileControl,
                                    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
                                    xShmUnmap, xFetch,       xUnfetch};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = of(f);
    // A null method pointer makes SQLite skip xClose if the open below fails.
    file->base.pMethods = nullptr;
    file->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = below->xOpen(below, name, file->real(), flags, outFlags);
    // Only a file the layer below really opened gets this layer's methods.
    if (rc == SQLITE_OK && file->real()->pMethods) file->base.pMethods = &methods;
    return rc;
}

}  // namespace

CountedReads::CountedReads() {
    below = sqlite3_vfs_find(nullptr);
    layer = *below;
    // The copy keeps at most the version-3 vfs fields it inherited from the default.
    layer.iVersion = std::min(below->iVersion, 3);
    // Room for this layer's File followed by the file the layer below needs.
    layer.szOsFile = int(sizeof(File)) + below->szOsFile;
    layer.zName = "qv-counted";
    layer.pNext = nullptr;
    layer.xOpen = xOpen;
    // The layer forwards to the layer below with that layer's own vfs pointer.
    layer.pAppData = below->pAppData;
    counted = 0;
    // The second argument makes the layer the default for connections opened from now on.
    sqlite3_vfs_register(&layer, 1);
}

CountedReads::~CountedReads() {
    sqlite3_vfs_unregister(&layer);
    // Makes the previous default the default again.
    sqlite3_vfs_register(below, 1);
}

qint64 CountedReads::bytes() const { return counted; }
void CountedReads::reset() { counted = 0; }

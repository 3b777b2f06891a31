#pragma once
// The process-wide values through which windows and modules hand requests and results to each
// other. One thread (the event loop) uses them, so nothing is locked.
#include <QString>
#include <QtGlobal>
#include <vector>

// The types of the shared variables below.

// One media item of the shown document (or of a media-search result), as the strip shows it.
struct ThumRec {
    QString tIndex;
    QString DispName;
    QString FileWithExt;
    QString SerialNo;
    bool Folder = false;
    QString MediaiD;
    QString Title;
    QString tDesc;
    QString Note;
    bool COPY = false;
    // Why its stored name can be given to no file (SafeName::Fault), "" for a good one: such a
    // media is listed, with its type's picture, but never opened, saved or sent.
    QString NameFault;
};

// One media file waiting in the entry window: already copied into the working folder under the
// name it will be stored under, not yet in the database.
struct NewMediaRec {
    QString FileWithExt;
    QString TempFile;
    QString Title;
    QString tDesc;
    QString Note;
    QString MediaiD;
};

namespace ModHeader {

// Settings and paths: set once at start-up, read-only afterwards.
inline QString ServerDBPath;
inline QString DBInit;
inline QString DBPwd;
// The database engine ("SQLITE" when empty, or "POSTGRES") and, for a server, where it is.
inline QString DBDriver, DBHost, DBPort, DBName, DBUser;
// How the server proves who it is: libpq's sslmode (empty is "prefer") and the certificate
// authority's file that "verify-ca" and "verify-full" check the server's certificate against.
inline QString DBSSLMode, DBSSLRootCert;
inline QString ServerMediaPath;
inline QString ServerImagePath;
inline QString TVImagePath;
inline QString TempDir;
inline QString TempFolder;
inline QString Wks;
inline QString FormatImage, FormatVideo, FormatAudio, FormatText, FormatHtml, FormatOthers;
inline QString FormatFilter;
// The key file that confidential media are sealed with.
inline QString KeyFile;
// Where the program keeps its settings file and working folder (not a setting itself).
inline QString AppPath;

// Login.
inline QString UserLevel;
inline QString UserLevelName;
inline QString UserName;
inline QString UserSysId;
inline QString LoginDate;
inline QString LoginTime;
inline bool ChkAnyDoc = false;

// Selection and document shown in the catalogue window.
inline QString CurNodeKey;
inline QString CurNodeText;
inline int ChildCount = 0;
inline bool DelLevelOneFlag = false;
inline QString DocOwner;
inline bool DocPublic = false;
inline QString RowUserInsert;
inline int TotalDocs = 0;
inline bool DocViewFlag = false;

// Media of the document shown, and copies.
inline std::vector<ThumRec> ThumArr;
inline int MediaRecCount = 0;
inline int MediaCount = 0;
inline int CurThumIdx = 0;
inline QString TempFileName;
inline int CopyMode = 0;
inline QString MediaPath;
inline QString MediaFileName;
inline QString MediaNewName;
inline int MediaTypeIdx = 0;
inline QString SaveAllDir;
inline QString NewFolderName;

// Hand-over to the entry window.
inline bool AddMediaMode = false;
inline int InsertMode = 0;
inline bool AddDocMode = false;
inline std::vector<NewMediaRec> NewMediaList;
inline int NewMediaCount = 0;
inline int NewThumCount = 0;
inline int InputMechanism = 0;
inline QString NewTvIdx;
inline bool DestFolder = false;

// Searches.
inline int SearchCase = 0;
inline bool SearchOwned = false;
inline int SearchCount = 0;
inline QString SearchRowUserInsert;
inline bool MediaSearchMode = false;
inline QString MediaTypeCode;
inline QString MediaKeyword;
inline QString MediaNodeLabel;
inline QString DateInsertStart, DateInsertEnd;
inline QString MaterialDateStart, MaterialDateEnd;

// Date picker hand-over.
inline bool CalForRecord = false;
inline QString CalDateText;
inline bool CalForCatalog = false;
inline bool CalDateStart = false;
inline bool CalCatStart = false;

// Catalogue window display.
inline bool ThumNormalLayout = false;
inline int ToolBtnIdx = 0;
inline qintptr TVhWnd = 0;
inline qintptr TVhWndSendTo = 0;

// Every value back to its start value (tests, and a fresh start).
void reset();

}  // namespace ModHeader

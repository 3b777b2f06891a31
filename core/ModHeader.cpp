/*
 * Puts every shared value in ModHeader back to its start value: strings empty, flags false, counts
 * and window handles zero, lists empty. It then hands the cleared settings on to the platform
 * layer.
 */
#include "core/ModHeader.h"

#include "core/ModSetup.h"

namespace ModHeader {

void reset() {
    for (QString* s : {&ServerDBPath, &DBInit, &DBPwd, &DBDriver, &DBHost, &DBPort, &DBName, &DBUser, &DBSSLMode, &DBSSLRootCert, &ServerMediaPath, &ServerImagePath, &TVImagePath,
                       &TempDir, &TempFolder, &Wks, &FormatImage, &FormatVideo, &FormatAudio, &FormatText,
                       &FormatHtml, &FormatOthers, &FormatFilter, &KeyFile, &AppPath, &UserLevel, &UserLevelName,
                       &UserName, &UserSysId, &LoginDate, &LoginTime, &CurNodeKey, &CurNodeText, &DocOwner,
                       &RowUserInsert, &TempFileName, &MediaPath, &MediaFileName, &MediaNewName, &SaveAllDir,
                       &NewFolderName, &NewTvIdx, &SearchRowUserInsert, &MediaTypeCode, &MediaKeyword,
                       &MediaNodeLabel, &DateInsertStart, &DateInsertEnd, &MaterialDateStart,
                       &MaterialDateEnd, &CalDateText})
        s->clear();
    // Each list must name every variable of its type; one left out keeps its old value through a
    // reset, so a variable added to ModHeader.h needs adding here too.
    for (bool* b : {&ChkAnyDoc, &DelLevelOneFlag, &DocPublic, &DocViewFlag, &AddMediaMode, &AddDocMode,
                    &DestFolder, &SearchOwned, &MediaSearchMode, &CalForRecord, &CalForCatalog, &CalDateStart,
                    &CalCatStart, &ThumNormalLayout})
        *b = false;
    for (int* n : {&ChildCount, &TotalDocs, &MediaRecCount, &MediaCount, &CurThumIdx, &CopyMode, &MediaTypeIdx,
                   &InsertMode, &NewMediaCount, &NewThumCount, &InputMechanism, &SearchCase, &SearchCount,
                   &ToolBtnIdx})
        *n = 0;
    // The window handles are qintptr, not int, so they cannot join the int list above.
    TVhWnd = 0;
    TVhWndSendTo = 0;
    ThumArr.clear();
    NewMediaList.clear();
    // The platform layer's copies of the settings go with them.
    ModSetup::HandSettings();
}

}  // namespace ModHeader

#pragma once
// "Scan Document": scans paper into the scanner control's page buffer, pages through it,
// deletes pages and hands the whole buffer to the entry window as one pending media file (PDF
// or TIFF in the working folder). Opened modally and maximized by the entry window's "Insert
// Media" when the input mechanism is the scanner.
//
// A scan never freezes the window: the control reads the device on its own thread, the page
// event shows each page as it arrives, a progress bar shows the page being read with a Cancel
// button, and the commands that change or save the buffer wait until the scan has ended.
// Closing the window cancels a scan; the buffer's files go with the window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "platform/Forms.h"
#include "platform/ListControls.h"
#include "platform/Scanner.h"

class FrmScanDoc : public QvForm {
    Q_OBJECT
public:
    FrmScanDoc();

    // ---- "Image Source "
    QGroupBox* FraSource = nullptr;
    QPushButton* Command4 = nullptr;         // scan (an icon)
    QRadioButton* Option1 = nullptr;         // "Manual Select": the source picked in the list
    QRadioButton* Option2 = nullptr;         // "Show All TWAIN Source": choose at each scan
    QvComboBox* cboimagesource = nullptr;
    QvComboBox* cbodpi = nullptr;
    QvComboBox* cbopixeltype = nullptr;
    QCheckBox* chkenableduplex = nullptr;
    QCheckBox* chkenablefeeder = nullptr;
    QCheckBox* Check4 = nullptr;             // "Clear Image Buffer After Scan"
    QCheckBox* Check2 = nullptr;             // "Show TWAIN user interface"
    QGroupBox* FraCapture = nullptr;         // "Capture Area"
    QCheckBox* chkdefaultcap = nullptr;      // "Use Default"
    QLineEdit* txtcapleft = nullptr;
    QLineEdit* txtcaptop = nullptr;
    QLineEdit* txtcapwidth = nullptr;
    QLineEdit* txtcapheight = nullptr;

    // ---- pages
    QLabel* lblcurrentpage = nullptr;
    QLabel* lbltotalpage = nullptr;
    QLineEdit* Text2 = nullptr;              // page for "Go"
    QPushButton* Command31 = nullptr;        // "Go"
    QLabel* LblTotalRec = nullptr;           // hidden: pending media of the entry window
    QPushButton* CmdPrev = nullptr;          // "<<"
    QPushButton* CmdNext = nullptr;          // ">>"
    QPushButton* Command17 = nullptr;        // "Delete Current Page"
    QLineEdit* txt_Width = nullptr;          // size of the shown page
    QLineEdit* txt_Height = nullptr;
    QProgressBar* PrgScan = nullptr;         // page being read, or saved, and its share done
    QPushButton* CmdCancelScan = nullptr;    // "Cancel"

    // ---- the hand-off
    QGroupBox* FraHandOff = nullptr;
    QLineEdit* TxtTitle = nullptr;
    QLineEdit* TxtDesc = nullptr;
    QLineEdit* TxtNote = nullptr;
    QGroupBox* FraMediaType = nullptr;       // "Media Type"
    QRadioButton* OptImage = nullptr;
    QRadioButton* OptVideo = nullptr;
    QRadioButton* OptAudio = nullptr;
    QRadioButton* OptText = nullptr;
    QRadioButton* OptHTML = nullptr;
    QRadioButton* OptOthers = nullptr;
    QGroupBox* FraBuffers = nullptr;         // "Image Buffers (Total Pages)"
    QCheckBox* ChkPDF = nullptr;             // "Multiple Page PDF Format": PDF, else TIFF
    QCheckBox* ChkTIFF = nullptr;            // "Multiple Page TIF Format": read by nothing
    QCheckBox* Check3 = nullptr;             // "Save to Single File": passed on to the save
    QvComboBox* cbotifcompression = nullptr;
    QPushButton* Command16 = nullptr;        // "Save Image Buffers + Data"

    Scanner* Scanner1 = nullptr;

    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

    void Command4_Click();
    void Scanner1_PageAcquired();
    void Scanner1_Progress(int page, int percent);
    void Scanner1_Failed(const QString& status);
    void Scanner1_Finished();
    void CmdCancelScan_Click();
    void CmdNext_Click();
    void CmdPrev_Click();
    void Command31_Click();
    void Command17_Click();
    void Check2_Click();
    void Check4_Click();
    void chkdefaultcap_Click();
    void Command16_Click();

    // Empties the title, description and note, creating the window first if it is not loaded.
    static void ClearScanText();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    // The source for this scan: the list's entry, or one chosen from the devices read afresh.
    // False (after telling the user when there is none) when nothing is to be scanned.
    bool pickSource();
    // The capture area in inches; false for boxes that are not numbers or an empty area.
    bool captureArea(double& left, double& top, double& width, double& height) const;
    void setScanning(bool on);
    void showPageLabels();
    // The entry's number, or -1 when the label does not hold one.
    static int number(const QString& text);
};

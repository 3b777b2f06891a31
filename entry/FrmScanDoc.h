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

#include "platform/widgets/Forms.h"
#include "platform/widgets/ListControls.h"
#include "platform/scan/ScanView.h"
#include "platform/scan/Scanner.h"

class QTabWidget;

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
    ScanView* View1 = nullptr;               // Scanner1's view: the working copy of the shown page

    // ---- the view commands, one tab each (FrmScanDoc_View.cpp)
    QTabWidget* TabView = nullptr;
    QPushButton* Command12 = nullptr;        // zoom "25% of Original" ... (the zoom table)
    QPushButton* Command11 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command5 = nullptr;         // "Fit to Window"
    QPushButton* Command20 = nullptr;        // "Aspect Ratio"
    QLineEdit* Text1 = nullptr;              // "User Define" zoom percent
    QPushButton* Command1 = nullptr;         // "Rotate 90"
    QPushButton* Command2 = nullptr;         // "Rotate 180"
    QPushButton* Command3 = nullptr;         // "Rotate 270"
    QLineEdit* txtLeft = nullptr;
    QLineEdit* txtTop = nullptr;
    QRadioButton* optborderon = nullptr;
    QRadioButton* optborderoff = nullptr;
    QRadioButton* opthighyes = nullptr;
    QRadioButton* opthighno = nullptr;
    QLineEdit* txtgamma = nullptr;
    QLineEdit* txthue = nullptr;
    QLineEdit* txtcontrast = nullptr;
    QLineEdit* txtBrightness = nullptr;
    QLineEdit* txtSat = nullptr;
    QPushButton* Command34 = nullptr;        // "Set" gamma, hue, contrast, brightness, saturation
    QPushButton* Command35 = nullptr;
    QPushButton* Command36 = nullptr;
    QPushButton* Command37 = nullptr;
    QPushButton* Command38 = nullptr;
    QPushButton* Command33 = nullptr;        // "Update Current Change to Image Buffer"
    QvComboBox* cbofont = nullptr;
    QvComboBox* cbofontsize = nullptr;
    QvComboBox* cbofontstyle = nullptr;
    QvComboBox* cbotextstyle = nullptr;
    QvComboBox* cbohashbrushstyle = nullptr;
    QPushButton* cmdtextcolor = nullptr;
    QPushButton* cmdoutlineborder = nullptr;
    QPushButton* cmdoutlineback = nullptr;
    QPushButton* cmdhashforecolor = nullptr;
    QPushButton* cmdhashbackcolor = nullptr;
    QLineEdit* txttextureimage = nullptr;
    QPushButton* cmdtextureimage = nullptr;  // "Select Image"
    QLineEdit* txtTextLeft = nullptr;
    QLineEdit* txtTextTop = nullptr;
    QLineEdit* txttext1 = nullptr;
    QLineEdit* txttext2 = nullptr;
    QCheckBox* chkshowtext = nullptr;        // "Show Text"
    QPushButton* Command39 = nullptr;        // "Draw Text"
    QCheckBox* Check1 = nullptr;             // "Output GrayScale"
    QPushButton* Command13 = nullptr;        // "Background Color"
    QPushButton* Command14 = nullptr;        // "Print Image"
    QPushButton* Command24 = nullptr;        // "Save to Clipboard"
    QvComboBox* cboutputtype = nullptr;      // "Save To"
    QPushButton* Command40 = nullptr;        // "Save"
    QPushButton* Command19 = nullptr;        // "SaveBySize"
    QPushButton* Command25 = nullptr;        // "Save to Picturebox"
    QPushButton* Command26 = nullptr;        // "Save to HBITMAP"
    // The hash brush's colours as colour numbers (red in the low byte).
    quint32 m_HashForeColor = 0;
    quint32 m_HashBackColor = 0xFFFFFF;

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

    void Zoom_Click(int mode);
    void Text1_KeyPress(int key);
    void Rotate_Click(int quarterTurns);
    void Position_KeyPress(int key);
    void Adjust_Click(int which);             // 0 gamma ... 4 saturation
    void Command33_Click();
    void Check1_Click();
    void chkshowtext_Click();
    void optborder_Click();
    void opthigh_Click();
    void cbofont_Click();
    void cbofontsize_Click();
    void cbofontstyle_Click();
    void cbotextstyle_Click();
    void cbohashbrushstyle_Click();
    void cmdtextcolor_Click();
    void cmdoutlineborder_Click();
    void cmdoutlineback_Click();
    void cmdhashforecolor_Click();
    void cmdhashbackcolor_Click();
    void cmdtextureimage_Click();
    // A texture's picture read for "Select Image" or "Texture Brush" has come (or not).
    void View1_TextureLoaded(const QString& file, Scan::TextureRead outcome);
    void Command39_Click();
    void Command13_Click();
    void Command14_Click();
    void Command24_Click();
    void Command40_Click();
    void Command19_Click();
    void Command25_Click();
    void Command26_Click();
    // The view as a picture object; none for an empty image.
    static QPixmap BitmapToPicture(const QImage& bitmap);
    QPixmap LastPicture;                      // what "Save to Picturebox"/"HBITMAP" took; shown nowhere

    // Empties the title, description and note, creating the window first if it is not loaded.
    static void ClearScanText();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void buildViewControls();
    void loadView();
    void resetAdjustBoxes();
    void sendHashBrush();
    // Saves the view through the save dialog as ext; width 0 saves at the page's own size.
    void saveView(const QString& ext, int width, int height);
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

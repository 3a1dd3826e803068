// The grid control's cell types: the plain type (the kit's behaviour under the system's class),
// and the two button types that put a push button at the right edge of a cell: the ellipsis
// text type reports a click to the control (notify 100), which posts a host command; the
// date-time picker opens a month calendar below the cell and writes the chosen date as text.
// Registered by CqVanduCug::OnSetup in the order plain, date-time, ellipsis.
#pragma once

#include "platform/export.h"
#include "platform/fw/runtime_class.h"
#include "platform/gridkit/CUGCellType.h"
#include "platform/gridkit/CUGMonthCalPopup.h"

#include <QDate>
#include <optional>
#include <string>

// Notify codes of the button cell types.
enum : long {
    UGCT_ELLIPSISBUTTONCLICK = 100,
    UGCT_DATETIMECHOSEN = 200,    // param: CqVanduDateTimeResult*
    UGCT_DATETIMECUSTOMIZE = 201, // param: CqVanduDateTimeNotify*
};

// Sent with UGCT_DATETIMECUSTOMIZE before the calendar shows; what the receiver leaves in it is
// applied. nDataType selects the text form of the chosen date: the OLE DB type of the cell's
// column, which the grid control fills in.
struct CqVanduDateTimeNotify {
    int nDataType = 0;
    UGMonthCalSettings calendar;
};

// Sent with UGCT_DATETIMECHOSEN; the receiver may change the text before it is stored.
struct CqVanduDateTimeResult {
    QDate date;
    std::string text;
};

class KV_EXPORT CqVanduCellType : public CUGCellType, public CObject {
    KV_DECLARE_DYNAMIC(CqVanduCellType)
};

// What both button types share: the button's width, pressed look and the cell it belongs to.
class KV_EXPORT CqVanduButtonCellType : public CUGCellType {
public:
    CqVanduButtonCellType();
    int m_btnWidth;
    bool m_btnDown = false;
    QRect m_btnRect;
    int m_btnCol = -1;
    long m_btnRow = -1;

protected:
    bool PressButton(int col, long row, const QRect& rect, const QPoint& point);
    bool TrackButton(const QPoint& point, bool leftButtonDown);
    // Draws border, button (sunken or raised) and text; mark draws the symbol in the button.
    void DrawWithButton(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                        int selected, int current, bool sunken, bool greyText, bool arrow);
};

class KV_EXPORT CqVanduEllipsisCellType : public CqVanduButtonCellType {
public:
    const char* GetName() override { return "Ellipsis Text"; }
    int GetUGID() override { return 0x5E11; }
    int GetEditArea(QRect* rect) override;
    bool OnLClicked(int col, long row, int updn, const QRect& rect, const QPoint& point) override;
    bool OnDClicked(int col, long row, const QRect& rect, const QPoint& point) override;
    bool OnMouseMove(int col, long row, const QPoint& point, bool leftButtonDown) override;
    void OnDraw(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                int selected, int current) override;
};

class KV_EXPORT CqVanduDateTimeCellType : public CqVanduButtonCellType {
public:
    const char* GetName() override { return "Date-Time Picker"; }
    int GetUGID() override { return 0x5D7E; }
    int GetEditArea(QRect* rect) override;
    bool OnLClicked(int col, long row, int updn, const QRect& rect, const QPoint& point) override;
    bool OnDClicked(int col, long row, const QRect& rect, const QPoint& point) override;
    bool OnKeyDown(int col, long row, int* vcKey) override;
    bool OnCharDown(int col, long row, int* vcKey) override;
    bool OnMouseMove(int col, long row, const QPoint& point, bool leftButtonDown) override;
    void OnDraw(QPainter* painter, const QRect& rect, int col, long row, CUGCell* cell,
                int selected, int current) override;
    void OnKillFocus(int col, long row, CUGCell* cell) override;
    void GetBestSize(QSize* size, CUGCell* cell) override;

    // The text of a date: "yyyy-mm-dd" for DBDATE (133); "yyyy-mm-dd hh:mm:ss" for DBTIMESTAMP
    // (135) and DATE (7), with the time of day previousText holds (midnight when none); else
    // the user's short date form (of QLocale()) with a four-digit year.
    virtual std::string FormatDate(const QDate& date, const std::string& previousText = {}) const;
    // The date a cell text names (the user's forms, two-digit years as 1930 to 2029, then
    // yyyy-mm-dd), or nothing.
    virtual std::optional<QDate> ParseDate(const std::string& text) const;
    // Moves a popup rectangle into the screen area near the mouse.
    virtual QRect FitToScreen(const QRect& rect) const;

    // Opens the calendar below the cell and stores an accepted date.
    void OpenPopup(int col, long row);

    int m_nDataType = 0;
    bool m_popupOpen = false;
};

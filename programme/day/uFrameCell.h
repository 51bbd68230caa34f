#pragma once
// TfrmCell: one show of the day view as a tile: title, times, the pre-show, pause and after-show
// lengths and the place counts, coloured by the show's state, with small buttons for the seat map,
// the memo file and the memo. The matrix and the timeline create one per show; clicking it makes
// its show the current show of the sale.
#include <QDateTime>
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QToolButton;
class TdmShows;

// A text of the cell, painted in the colour the cell gives it whatever the program's style sheet says.
class TCellText : public QWidget
{
    Q_OBJECT
public:
    explicit TCellText(QWidget* parent = nullptr);
    QString text() const { return fText; }
    void setText(const QString& text);
    QColor Color() const { return fColor; }
    void SetColor(const QColor& color);
    QSize sizeHint() const override;
    // The text as it is painted: cut with "…" at its own right edge, or at the edge of the view it
    // scrolls in where that comes first (a tile half scrolled out of a timeline).
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fText;
    QColor fColor = Qt::black;
};

// The cell's button: flat fills for normal, hover and pressed, painted by itself.
class TCellButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TCellButton(QWidget* parent = nullptr);
    void SetFills(quint32 normal, quint32 hover, quint32 pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor fNormal = Qt::lightGray;
    QColor fHover = Qt::gray;
    QColor fPressed = Qt::blue;
};

// A button style of the cell: its fills and its normal text colour (ARGB).
struct TCellStyle
{
    const char* Name;
    quint32 NormalFill;
    quint32 HoverFill;
    quint32 Text;
};

class TRecordView;

class TfrmCell : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmCell(QWidget* parent = nullptr);
    ~TfrmCell() override;

    inline static const QString GroupName = QStringLiteral("MatrixCells");
    static constexpr quint32 PressedFill = 0xFF0892FD;
    static constexpr quint32 PressedText = 0xFFFFFFFF;
    // The six styles, by name; null for an unknown name.
    static const TCellStyle* Style(const QString& name);
    // The style rules at `now`; later rules override earlier ones.
    static QString StyleFor(const QDateTime& start, const QDateTime& end, int capacity, int reserved,
                            const QDateTime& now);

    // Set by the view before Bind.
    int ShowId = 0;
    int Capacity = 0;   // free places
    int Reserved = 0;
    QString Location;
    QString Memo;
    QDateTime StartTime;
    QDateTime EndTime;
    std::function<void(TfrmCell*)> OnCellClick;
    std::function<void(TfrmCell*)> OnCellMouseDown;
    TdmShows* dmShowsPerDay = nullptr;   // the module whose current show row Bind reads

    // Takes the show's id, hall, times, free places, memo and reservations from its row.
    void SetShow(const TRecordView& show);

    // Fills texts and icons from the current show row of dmShowsPerDay and sets the colours.
    void Bind();
    void SetColors();
    void SetTextColors();
    void SetCurrentContext();

    // The pressed state of the cell's button; pressing it releases every other cell of the group.
    bool IsPressed() const;
    void SetPressed(bool pressed);
    QString StyleName() const { return fStyleName; }
    QColor CurrentTextColor() const;
    // The width at which every text of the tile shows whole, its icon keys at their full width.
    int NeededWidth() const;

    TCellButton* btnCellTemplate;
    TCellText* lblTitle;
    TCellText* lblTime;
    TCellText* lblVpn;
    TCellText* lblCapacity;
    QHBoxLayout* Layout2;   // the three icon buttons, beside the lengths text
    QToolButton* _btnRoommap;
    QToolButton* _btnNoteFile;
    QToolButton* _btnNote;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonMouseDown();
    void FitMiddleRow();
    void ButtonClick();

    bool fIsMouseDown = false;
    quint32 fForegroundColor = 0xFFFFFFFF;
    QString fStyleName;
};

class QAbstractScrollArea;

// The cell last clicked in a day view, and where the view was scrolled when it was clicked (the view
// scrolls back there when it is laid out again).
struct TCellSelection
{
    TfrmCell* Last = nullptr;
    int X = 0;
    int Y = 0;

    // A new cell of the view: pressed, and remembered as the last clicked, when it shows the current
    // show. True when it does.
    bool Adopt(TfrmCell* cell);
    // A press on any cell: the last one clicked lets go of its pressed look.
    void MouseDown();
    // A click: remembers the cell and the scroll position of `box`, and recolours both cells.
    void Click(TfrmCell* cell, QAbstractScrollArea* box, QWidget* view);
};

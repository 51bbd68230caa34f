#pragma once
// The two style books of the program ("dark" and "light") and the SVG icon lists that follow them.
// Core side only: which style book is current and what colour the icons carry. The ui applies the
// matching style sheet by the style book's Name.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TStyleBook
{
    QString Name;           // "dark" or "light": the key of the ui's style sheet
    QString ComponentName;  // "sbDarkWaikawa" or "sbLightWaikawa": what UserChosenTheme stores
    int Tag = 0;            // 1 for the dark style book
    QString IconColor;      // the colour the generic icons take under this style book
};

// One icon of a list: its name and its SVG text. Icons handed out by the list keep pointing at the
// item, so a recolouring reaches them at their next paint.
struct TSvgItem
{
    QString Name;
    QString Source;
    quint64 Revision = 0;   // raised on every change of Source
};

class TSvgImageList
{
public:
    void Add(const QString& name, const QString& svgSource);
    // Adds "<dir>/<name>.svg" for every name, in that order; false when one cannot be read.
    bool AddFromFiles(const QString& dir, const QStringList& names);
    void Clear() { fItems.clear(); }

    int Count() const { return int(fItems.size()); }
    int IndexOf(const QString& name) const;   // -1 when absent
    QString Name(int index) const;
    QString Source(int index) const;
    void SetSource(int index, const QString& svgSource);

    // Rendered icon, transparent background; a null image for an unknown icon or unreadable SVG.
    QImage Image(int index, const QSize& size) const;
    QImage Image(const QString& name, const QSize& size) const { return Image(IndexOf(name), size); }
    // Scalable icon that follows later recolourings of its item; null for an unknown icon.
    // Needs a QGuiApplication to be painted.
    QIcon Icon(int index) const;
    QIcon Icon(const QString& name) const { return Icon(IndexOf(name)); }

private:
    std::vector<std::shared_ptr<TSvgItem>> fItems;
};

QImage RenderSvg(const QString& svgSource, const QSize& size);

class TStyleBooks : public QObject
{
    Q_OBJECT
public:
    inline static const QString DarkName = QStringLiteral("dark");
    inline static const QString LightName = QStringLiteral("light");
    inline static const QString DarkComponentName = QStringLiteral("sbDarkWaikawa");
    inline static const QString LightComponentName = QStringLiteral("sbLightWaikawa");
    inline static const QString DarkIconColor = QStringLiteral("#FFFFFF");
    inline static const QString LightIconColor = QStringLiteral("#3F9FFF");
    // The colour in which the icons are stored in the resources.
    inline static const QString StoredIconColor = QStringLiteral("#FFFFFF");

    // Names of the icons, in list order.
    static QStringList GenericIconNames();
    static QStringList WhiteIconNames();

    explicit TStyleBooks(QObject* parent = nullptr);

    TStyleBook sbDarkWaikawa;
    TStyleBook sbLightWaikawa;
    TSvgImageList SVG2ImageListGeneric;     // recoloured to follow the style book
    TSvgImageList SVG2ImageListWhiteColor;  // stays white (number pad, table cells)

    // By Name ("dark", "light") or by ComponentName ("sbDarkWaikawa", "sbLightWaikawa"); nullptr otherwise.
    const TStyleBook* StyleBookByName(const QString& name) const;
    // The style book a stored UserChosenTheme stands for: the dark one when empty or unknown.
    const TStyleBook& StyleBookForTheme(const QString& userChosenTheme) const;

    // Makes the generic icons follow the style book and marks it current.
    void UpdateIconColors(const TStyleBook& styleBook);

    const TStyleBook& Current() const { return *fCurrent; }
    QString CurrentName() const { return fCurrent->Name; }
    bool IsDarkTheme() const { return fIsDarkTheme; }
    QString CurrentIconColor() const { return fCurrentIconColor; }

signals:
    void StyleBookChanged(const QString& name);
    void IconsChanged();   // the generic icons were recoloured: repaint what shows them

private:
    const TStyleBook* fCurrent = nullptr;
    bool fIsDarkTheme = true;
    QString fCurrentIconColor;
};

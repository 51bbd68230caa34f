#pragma once
// TFrameProducts: the sales desk's products (each sold through a show of its own) with a word filter,
// and the buttons that start the sale of cards: the national cinema voucher, strip cards, wallet
// top-ups and the museum card. Choosing a product makes its show current and asks the main window
// to load it.
#include <QFrame>
#include <QPointer>
#include <functional>

class MemTable;
class QLineEdit;
class QToolButton;
class TTQButton;
class TTQGrid;
class TTQToolbar;

class TFrameProducts : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameProducts(QWidget* owner = nullptr);

    std::function<void()> OnSelectProduct;

    // Takes a copy of the desk's products and shows them; the word filter stays as it is.
    void Start();
    // Decides which card buttons show; asks the card types once when the venue has the wallet product.
    void Init();
    void BindGrid();

    // The word filter: every word of the text must occur in the title, in any case. Products of a
    // wallet type are sold through the card buttons and never listed, searching or not.
    void ProductsSetFilter(const QString& text);
    void ProductsClearFilter();
    void ClearProductSearchEdit();
    void GridProductsCellClick(int column, int row);
    void SetButtonBarVisibility();

    void btnDutchCinemaClick();
    void btnWalletAsUnitCardClick();
    void btnWalletAsWalletCardClick();
    void btnMuseumCardClick();

    TTQToolbar* TQToolbar2;
    QFrame* buttonBar;
    TTQButton* btnDutchCinema;
    TTQButton* btnWalletAsUnitCard;
    TTQButton* btnWalletAsWalletCard;
    TTQButton* btnMuseumCard;
    QLineEdit* tbFilterProducts;
    QToolButton* btnClearProducts;
    TTQGrid* GridProducts;
    MemTable* TableProductsShadow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DecideWalletButtons();
    void ArrangeToolbar();
    bool fCardTypesAsked = false;   // a request for the card types is on its way
};

extern QPointer<TFrameProducts> FrameProducts;

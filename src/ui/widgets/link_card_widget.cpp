/*
 * Builds one row's card out of live widgets, laid out left to right as page icon, text column and
 * buttons. The constructor reads the row's roles once and keeps neither the index nor its data, so
 * a changed row needs a new card. Sizes, margins and button texts come from LinkCardDelegate, so
 * the card covers the painted row without a visible jump. What the user does leaves through the
 * callbacks in m_actions, while a failed opening leaves as the openFailed signal.
 */
#include "ui/widgets/link_card_widget.h"

#include "models/link_list_roles.h"
#include "ui/assets.h"
#include "ui/widgets/card_pictures.h"
#include "ui/widgets/label_chip.h"
#include "ui/widgets/link_card_delegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fw {

namespace {

constexpr auto kNoteSymbol = u"\u270E";

// One line of the card: plain text, clipped rather than widening the card.
QLabel* addLine(QVBoxLayout& column, const QString& text, QWidget* parent,
                bool selectable = false) {
    auto* label = new QLabel(parent);
    // Set explicitly because QLabel otherwise guesses the format and would render a title that
    // looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    // Line breaks and runs of spaces become single spaces, so "A\n  B" shows as "A B" and the
    // label stays one line high.
    label->setText(text.simplified());
    // With an ignored width the text's length has no say in the layout: the label takes the width
    // the column has and clips the rest.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setFocusPolicy(Qt::NoFocus);
    if (selectable) {
        // QLabel switches itself to click focus when its text becomes selectable by mouse, so a
        // selectable line can take the focus by a click but not by Tab, despite the policy set
        // above.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    column.addWidget(label);
    return label;
}

}  // namespace

LinkCardWidget::LinkCardWidget(const QModelIndex& index, bool selected, Actions actions,
                               QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    const QString url = index.data(LinkUrlRole).toString();
    setAccessibleName(url);
    // Chips keep their own colours on a selected row: they are drawn on their own fill.
    QPalette chipColours = palette();
    // Every colour set, so that the selection's colours below do not reach through.
    chipColours.setResolveMask(~QPalette::ResolveMask{0});
    if (selected) {
        // On the selection colour, as the list paints selected rows.
        QPalette shown = palette();
        const QColor text = shown.color(QPalette::HighlightedText);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Link}) {
            shown.setColor(role, text);
        }
        // Child widgets inherit this palette. The chips and the row controls are given chipColours
        // explicitly to stay out of it.
        setPalette(shown);
    }

    auto* row = new QHBoxLayout(this);
    const int margin = LinkCardDelegate::kMargin;
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(margin);

    m_pageIcon = new QToolButton(this);
    m_pageIcon->setAutoRaise(true);
    // The picture the list paints under the card, so that the two look alike.
    m_pageIcon->setIcon(QIcon(questionPixmap(LinkCardDelegate::kIconSide, devicePixelRatioF())));
    m_pageIcon->setIconSize({LinkCardDelegate::kIconSide, LinkCardDelegate::kIconSide});
    // Exactly where the list paints the icon, so that the card does not shift when it appears.
    m_pageIcon->setFixedSize(LinkCardDelegate::kIconSide, LinkCardDelegate::kIconSide);
    // Without the border, the padding and the menu arrow, the icon fills the whole fixed square.
    m_pageIcon->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 0; }"
                       "QToolButton::menu-indicator { image: none; }"));
    m_pageIcon->setToolTip(QStringLiteral("Page"));
    m_pageIcon->setAccessibleName(QStringLiteral("Page"));
    // A click opens the menu at once; the button has no action of its own.
    m_pageIcon->setPopupMode(QToolButton::InstantPopup);
    m_pageIcon->setFocusPolicy(Qt::NoFocus);
    auto* iconMenu = new QMenu(m_pageIcon);
    // The callback is tested when the entry is chosen, so without loadCard the entry is still
    // shown but does nothing.
    iconMenu->addAction(QStringLiteral("Load Social Media Card"), this, [this]() {
        if (m_actions.loadCard) {
            m_actions.loadCard();
        }
    });
    m_pageIcon->setMenu(iconMenu);
    row->addWidget(m_pageIcon, 0, Qt::AlignTop);

    // The column joins the row only near the end of the constructor, so every widget put in it
    // gets `this` as its parent explicitly.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    // The link needs only the address and the id: the opening re-reads the record by id.
    URLIntent shown(url);
    shown.id = index.data(LinkIdRole).toLongLong();
    // The callbacks are read from m_actions, since the `actions` parameter was already moved from
    // in the initialiser list.
    m_link = new IntentLink(std::move(shown), m_actions.openInBrowser, this);
    m_link->setApps(m_actions.apps);
    m_link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_link->setFocusPolicy(Qt::NoFocus);
    m_link->setToolTip(LinkCardDelegate::toolTipText(index));
    connect(m_link, &IntentLink::openFailed, this, &LinkCardWidget::openFailed);
    column->addWidget(m_link);

    // Added even when the text is empty, unlike the opener, status and browser lines below.
    addLine(*column, index.data(LinkAddedTextRole).toString(), this);
    if (const QString from = index.data(LinkOpenerTextRole).toString(); !from.isEmpty()) {
        addLine(*column, from, this);
    }
    const QStringList labels = index.data(LinkLabelsRole).toStringList();
    const bool hasNotes = !index.data(LinkNotesRole).toString().isEmpty();
    // The chip row exists only if it has something to hold, so a row without notes and labels gets
    // no gap here.
    if (hasNotes || !labels.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(4);
        if (hasNotes) {
            auto* note = new QLabel(QString::fromUtf16(kNoteSymbol), this);
            // The symbol alone would tell a screen reader nothing useful.
            note->setAccessibleName(QStringLiteral("Has notes"));
            chips->addWidget(note);
        }
        for (const QString& label : labels) {
            auto* chip = new LabelChip(label, this);
            chip->setPalette(chipColours);
            // One text line high, as the list paints its chips.
            chip->setFixedHeight(fontMetrics().height());
            chips->addWidget(chip);
        }
        // Takes the spare width, so that the chips stay together on the left.
        chips->addStretch(1);
        column->addLayout(chips);
    }
    for (const int role : {int(LinkStatusTextRole), int(LinkSelectedBrowserTextRole)}) {
        const QString line = index.data(role).toString();
        if (!line.isEmpty()) {
            addLine(*column, line, this);
        }
    }
    // The title decides about the whole preview: without one, the picture and the description are
    // left out too.
    const QString title = index.data(LinkTitleRole).toString();
    if (!title.isEmpty()) {
        column->addSpacing(margin);
        auto* card = new QHBoxLayout;
        card->setSpacing(margin);
        auto* picture = new QLabel(this);
        picture->setFixedSize(LinkCardDelegate::kPictureSide, LinkCardDelegate::kPictureSide);
        picture->setAlignment(Qt::AlignCenter);
        const QString imageUrl = index.data(LinkImageRole).toString();
        const QImage image = m_actions.pictures && !imageUrl.isEmpty()
                                 ? m_actions.pictures->picture(imageUrl)
                                 : QImage();
        if (!image.isNull()) {
            // The picture keeps its proportions inside the square: 200 by 100 becomes 64 by 32,
            // centred by the label's alignment.
            picture->setPixmap(QPixmap::fromImage(image).scaled(
                picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            picture->setFrameShape(QFrame::Box);
        }
        card->addWidget(picture, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* heading = addLine(*texts, title, this, true);
        QFont heavy = heading->font();
        heavy.setWeight(QFont::Black);
        heading->setFont(heavy);
        const QString description = index.data(LinkDescriptionRole).toString();
        if (!description.isEmpty()) {
            addLine(*texts, QString(), this);
            addLine(*texts, description, this, true);
        }
        // Keeps the texts at the top when they are lower than the picture beside them.
        texts->addStretch(1);
        card->addLayout(texts, 1);
        column->addLayout(card);
    }
    column->addStretch(1);
    // The only part of the row with a stretch factor, so it gets the width that the icon and the
    // buttons leave.
    row->addLayout(column, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setText(QStringLiteral("\u22EE"));
    m_menuButton->setToolTip(QStringLiteral("Link menu"));
    m_menuButton->setAccessibleName(QStringLiteral("Link menu"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    // The button passes itself as the anchor for placing the menu.
    connect(m_menuButton, &QToolButton::clicked, this, [this]() {
        if (m_actions.showMenu) {
            m_actions.showMenu(m_menuButton);
        }
    });
    // The controls need both callbacks. With either one missing, the menu button stands alone and
    // the browser and snooze buttons stay null.
    if (!m_actions.chooseBrowser || !m_actions.snooze) {
        row->addWidget(m_menuButton, 0, Qt::AlignTop);
        return;
    }
    addRowControls(*row, chipColours);
}

// Expects chooseBrowser and snooze to be set, which the constructor checks, and m_menuButton to
// exist, as it is placed here beside "Snooze".
void LinkCardWidget::addRowControls(QHBoxLayout& row, const QPalette& buttonColours) {
    // Where and as large as the list paints them (LinkCardDelegate::drawControls).
    const QFontMetrics metrics(font());
    const int width = LinkCardDelegate::kControlsWidth;
    const LinkCardDelegate::BrowserChoice& choice = m_actions.browserChoice;
    m_browserButton = new QToolButton(this);
    m_browserButton->setFixedSize(width, LinkCardDelegate::browserButtonHeight(metrics));
    // Without a picture, the text gets the whole button instead of sitting under an empty icon
    // area.
    m_browserButton->setToolButtonStyle(choice.picture.isNull() ? Qt::ToolButtonTextOnly
                                                                : Qt::ToolButtonTextUnderIcon);
    m_browserButton->setIcon(QIcon(choice.picture));
    m_browserButton->setIconSize(
        {LinkCardDelegate::kControlPictureSide, LinkCardDelegate::kControlPictureSide});
    m_browserButton->setText(LinkCardDelegate::browserButtonText(metrics, choice.text));
    // Set separately because the visible text may be cut to fit.
    m_browserButton->setAccessibleName(choice.accessibleName);
    m_browserButton->setToolTip(QStringLiteral("Choose the browser and profile (Ctrl+B)"));
    m_browserButton->setFocusPolicy(Qt::NoFocus);
    // Called without a test: an empty std::function would throw, and the constructor adds these
    // controls only when both callbacks are set.
    connect(m_browserButton, &QToolButton::clicked, this, [this]() { m_actions.chooseBrowser(); });

    const int side = LinkCardDelegate::snoozeButtonHeight(metrics);
    m_snoozeButton = new QPushButton(QStringLiteral("Snooze"), this);
    // The lower row is as wide as the browser button: with a side of 24, 84 for "Snooze", 4 of
    // spacing and 24 for the menu button make 112. The 4 has to match the spacing of `lower`
    // below.
    m_snoozeButton->setFixedSize(width - side - 4, side);
    m_snoozeButton->setToolTip(QStringLiteral("Snooze this link (Ctrl+S)"));
    m_snoozeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_snoozeButton, &QPushButton::clicked, this, [this]() { m_actions.snooze(); });
    m_menuButton->setFixedSize(side, side);

    // Buttons keep their own colours on a selected row, as the list paints them.
    m_browserButton->setPalette(buttonColours);
    m_snoozeButton->setPalette(buttonColours);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(LinkCardDelegate::kMargin);
    controls->addWidget(m_browserButton);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(4);
    lower->addWidget(m_snoozeButton);
    lower->addWidget(m_menuButton);
    controls->addLayout(lower);
    // Holds the controls at the top of a card that is taller than they are.
    controls->addStretch(1);
    row.addLayout(controls);
}

}  // namespace fw

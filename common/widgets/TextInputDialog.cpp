#include "common/widgets/TextInputDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TextInputDialog::TextInputDialog(QWidget* parent) : QDialog(parent) {
    // Fixed border and a caption without system buttons: the dialog ends only through its buttons
    // (or Esc, which cancels).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    EditInput = new QLineEdit(this);
    EditInput->setObjectName(QStringLiteral("EditInput"));
    EditInput->setMinimumWidth(260);
    BTOK = new QPushButton(QString::fromUtf8("确定(&D)"), this);
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTOK->setDefault(true);
    BTCancel = new QPushButton(QString::fromUtf8("取消(&C)"), this);
    BTCancel->setObjectName(QStringLiteral("BTCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BTOK);
    buttons->addWidget(BTCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(EditInput);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BTOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BTCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TextInputDialog::setup(const QString& TitleStr, const QString& HintStr, const QString& DefaultValue,
                            int MaxLength) {
    setWindowTitle(TitleStr);
    Label1->setText(HintStr);
    // The limit first, so a longer preset is cut to it like typed text.
    EditInput->setMaxLength(MaxLength > 0 ? MaxLength : 32767);
    EditInput->setText(DefaultValue);
    EditInput->selectAll();
}

QString TextInputDialog::resultText() const {
    return result() == QDialog::Accepted ? EditInput->text() : QString();
}

void TextInputDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen();
    EditInput->setFocus(Qt::OtherFocusReason);
}

void TextInputDialog::centreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

QString askForText(const QString& TitleStr, const QString& HintStr, const QString& DefaultValue,
                   int MaxLength) {
    TextInputDialog form;
    form.setup(TitleStr, HintStr, DefaultValue, MaxLength);
    form.exec();
    return form.resultText();
}

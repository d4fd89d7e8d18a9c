/*
 * Builds the fixed-size About dialog: an icon beside a centred name and version heading, a
 * divider, then a bottom row with two link labels beside a default OK button. The link labels do
 * not open their URLs themselves. Their linkActivated signals call OpenWebsite and ContactSupport,
 * and OK accepts the dialog. Every child is parented to the dialog, and the final size is the
 * layout's hint, but never smaller than 377×287.
 */
#include "Unit2AboutForm.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "HelpLinks.h"
#include "Icons.h"
#include "WindowFont.h"

namespace {

// A blue, underlined link that the desktop opens; the hand cursor comes with the link.
QLabel* LinkLabel(const QString& Text, const QUrl& Url, QWidget* Parent) {
  // The URL and the text are both HTML-escaped before they go into the anchor, so an ampersand or
  // angle bracket in either stays literal text. setOpenExternalLinks is not called, so a click
  // only emits linkActivated and the caller decides what happens.
  auto* Label = new QLabel(Parent);
  Label->setTextFormat(Qt::RichText);
  Label->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
                     .arg(Url.toString().toHtmlEscaped(), Text.toHtmlEscaped()));
  // The keyboard flag lets focus move onto the link and lets Enter activate it, not just a mouse
  // click.
  Label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  Label->setAccessibleName(Text);
  // The tooltip shows the full address behind the caption.
  Label->setToolTip(Url.toString());
  return Label;
}

// Returns a bold copy of the font. Enlarge adds points only when the font has a point size;
// pointSizeF() is -1 for a pixel-sized font, and that font stays its size. For example, a 9 pt
// font with Enlarge 6 becomes 15 pt bold.
QFont Bold(QFont Font, qreal Enlarge = 0) {
  Font.setBold(true);
  if (Enlarge > 0 && Font.pointSizeF() > 0) Font.setPointSizeF(Font.pointSizeF() + Enlarge);
  return Font;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* Parent) : QDialog(Parent) {
  UseVistaFont(*this);
  setObjectName("FormAbout");
  setWindowTitle("About");
  // A fixed box with the close button only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  ImageIcon = new QLabel(this);
  // The pixmap is requested at 32×32 and the label is fixed to that size, so the layout never
  // stretches the icon.
  ImageIcon->setPixmap(AppIcon().pixmap(32, 32));
  ImageIcon->setFixedSize(32, 32);
  ImageIcon->setAccessibleName("Vantaro icon");

  LabelProductName = new QLabel("Vantaro", this);
  LabelProductName->setFont(Bold(font(), 6));
  LabelProductName->setAlignment(Qt::AlignCenter);
  LabelVersion = new QLabel(QStringLiteral("Version " VANTARO_VERSION), this);
  LabelVersion->setAlignment(Qt::AlignCenter);

  auto* Divider = new QFrame(this);
  Divider->setFrameShape(QFrame::HLine);
  Divider->setFrameShadow(QFrame::Sunken);

  LabelWebsite = LinkLabel("Visit our Website", WebsiteUrl(), this);
  LabelSupport = LinkLabel("Contact Support Department", SupportMailUrl(), this);
  // The lambdas ignore the activated link string. The dialog is the context object, so the
  // connections end when it is destroyed.
  connect(LabelWebsite, &QLabel::linkActivated, this, [] { OpenWebsite(); });
  connect(LabelSupport, &QLabel::linkActivated, this, [] { ContactSupport(); });

  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setFont(Bold(ButtonOK->font()));
  ButtonOK->setFixedSize(97, 51);
  // As the default button, OK is pressed by Enter wherever focus is in the dialog.
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

  // The icon at the top left; the name and version centred across the box above it.
  auto* Heading = new QHBoxLayout;
  Heading->addWidget(ImageIcon, 0, Qt::AlignTop);
  auto* Titles = new QVBoxLayout;
  Titles->addWidget(LabelProductName);
  Titles->addWidget(LabelVersion);
  Heading->addLayout(Titles, 1);
  Heading->addSpacing(32);  // balances the icon so the titles sit in the middle

  auto* Links = new QVBoxLayout;
  Links->addStretch(1);
  Links->addWidget(LabelWebsite);
  Links->addSpacing(8);
  Links->addWidget(LabelSupport);
  Links->addStretch(1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addLayout(Links, 1);
  Bottom->addWidget(ButtonOK, 0, Qt::AlignVCenter);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(16, 16, 16, 16);
  Layout->addLayout(Heading);
  Layout->addStretch(1);
  Layout->addWidget(Divider);
  Layout->addSpacing(8);
  Layout->addLayout(Bottom);
  Layout->addStretch(1);

  // sizeHint() is taken from the finished layout and then widened to at least 377×287. For
  // example, a 350×300 hint gives 377×300. setFixedSize turns off resizing.
  setFixedSize(sizeHint().expandedTo(QSize(377, 287)));
}

/*
 * Embeds a form's page into a host window instead of opening a window of its own. ShowContent
 * first brings the page's controls from the factor they are at to the host form's factor. It then
 * reparents the page to fill the given container and links every styled control beneath it to the
 * host before showing it.
 */
#include "wrenui/WrenFrameControl.h"

#include <cmath>

namespace {
// Walks the whole tree depth-first. Each TWrenUIControl at any depth gets the host before
// LoadStyle runs.
void LinkTo(TWrenDDForm* host, TWrenControl* parent) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TWrenControl* c = parent->Controls(i);
    if (auto* ui = dynamic_cast<TWrenUIControl*>(c)) {
      ui->DDForm = host;
      ui->LoadStyle();
    }
    LinkTo(host, c);
  }
}
}  // namespace

TWrenUIFrameControl::TWrenUIFrameControl(TWrenComponent* owner) : TWrenForm(owner) {
  Page = new TWrenDDFrame(this, this);
  Page->Name = L"Page";
}

void TWrenUIFrameControl::ShowContent(TWrenDDForm* host, TWrenControl* container) {
  if (!host || !container) return;
  // The page takes the host's scale once; later DPI changes reach it through the host.
  const double f = host->Form()->DFactor();
  if (f != FPageFactor) {
    // The old and new factors become pixels per inch for ChangeScale. For example, with the page
    // at 1.0 and the host at 1.5, the call is ChangeScale(144, 96). Only the page's direct
    // children are called.
    const int m = static_cast<int>(std::lround(f * 96)), d = static_cast<int>(std::lround(FPageFactor * 96));
    for (int i = 0; i < Page->ControlCount(); ++i) Page->Controls(i)->ChangeScale(m, d);
    FPageFactor = f;
  }
  Page->SetParent(container);
  Page->SetBounds(0, 0, container->Width(), container->Height());
  // The page takes the WorkFrame's colour only when it goes into the host's WorkFrame; in any
  // other container it keeps its own colour.
  Page->Color = container == host->WorkFrame ? host->WorkFrame->Color : Page->Color;
  Page->DDForm = host;
  LinkTo(host, Page);
  Page->SetVisible(true);
  Page->Invalidate();
}

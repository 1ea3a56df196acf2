#pragma once
// The feedback form: a problem report or suggestion with a contact line and
// picture attachments, sent to the maker's feedback service. Shown modally
// over the main window; it closes itself when the service has answered.

#include <memory>
#include <vector>

#include "engine/Items.h"
#include "online/QusSubmit.h"
#include "wrenui/WrenButton.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenEdit.h"
#include "wrenui/WrenListView.h"
#include "wrenui/WrenMsgBox.h"

// The attachment that describes a picked window: its class, text and outer
// size, and the lower-cased path of its program.
TAttachfile WindowAttachment(const TPopWinInfo& info, const std::wstring& program);

class TfrmSubmitQus : public TWrenForm {
public:
  explicit TfrmSubmitQus(TWrenComponent* owner = nullptr, TServiceSettings services = ServiceSettings());
  ~TfrmSubmitQus() override;

  TWrenDDForm* dfrm1 = nullptr;
  TWrenLabel* wslbl1 = nullptr;
  TWrenMemo* mmo1 = nullptr;
  TWrenLabel* wslbl2 = nullptr;
  TWrenEdit* edt1 = nullptr;
  TWrenListView* lstFiles = nullptr;
  TWrenButton* btnpic = nullptr;
  TWrenButton* btnshot = nullptr;  // a screenshot of a region
  TWrenButton* btnfile = nullptr;  // a window picked on screen
  TWrenStdButton* VexaPngButton3 = nullptr;
  TWrenLabel* lblSubmitHint = nullptr;
  TWrenMsgBox* wmsg1 = nullptr;

  // Appends an attachment to the list (the picture button's own step).
  void AddAttach(const TAttachfile& file);
  const std::vector<std::unique_ptr<TAttachfile>>& AttachFiles() const { return fAttachFiles; }
  // The delete link of a row, in the list's coordinates.
  RECT DeleteLinkRect(int row) const;
  // The height with no attachments, at 96 dpi.
  int FirstHeight() const { return FHeigh; }

private:
  void Localize();
  void RefreshFileList();
  void btnpicClick();
  // The screenshot and window buttons: a pick on screen through the picker.
  void btnshotClick(TWrenButton* sender);
  void VexaPngButton3Click();
  void lstFilesAfterItemDraw(TWrenCanvas& canvas, TWrenLvItem* item, const RECT& rect);
  void lstFilesItemMouseUp(TWrenLvItem* item, int x, int y);
  void lstFilesItemMouseMove(TWrenLvItem* item, int x, int y);
  void DoSubmitEnd(const std::wstring& reply);
  // The hint in the tool buttons' place while a report is on its way.
  void ShowSubmitting(bool submitting);
  // The delete link's part of a row's rectangle.
  RECT LinkRectOf(const RECT& row) const;
  int Scaled(int v) const;
  // The list's height for its rows, at 96 dpi.
  int ListUnits() const;
  // Moves the controls under the list to follow its height.
  void PlaceBottom();

  TServiceSettings FServices;
  std::vector<std::unique_ptr<TAttachfile>> fAttachFiles;
  const TWrenLvItem* FHotLink = nullptr;
  std::shared_ptr<TQusSubmit> FSubmit;
  int FHeigh = 0;
};

#pragma once
// What the list box and the list view share: rows (of one height unless the
// kind gives the geometry row tops) under an optional header, a vertical scroll bar shown when the rows do not fit,
// wheel scrolling, and the one-pixel inset inside a border. Only rows on
// screen are ever looked at.

#include "wrenui/ListViewModel.h"
#include "wrenui/WrenScrollBar.h"

class TWrenRowList : public TWrenUIParentControl {
public:
  TWrenRowList(TWrenComponent* owner, TWrenControl* parent);

  int ScrollY() const { return FScrollY; }
  void SetScrollY(int y);

  void SetBounds(int left, int top, int width, int height) override;
  void ChangeScale(int m, int d) override;
  bool MouseWheel(int delta, TWrenShiftState shift, int x, int y) override;

protected:
  virtual int RowCount() const = 0;
  virtual int RowHeightPx() const = 0;
  virtual int HeadHeightPx() const { return 0; }
  // Settings a kind adds to the geometry (check boxes, header grips).
  virtual void CompleteGeometry(TWrenLvGeometry&) const {}
  // The view moved: rows under the pointer changed.
  virtual void Scrolled() {}

  // Rows and header in coordinates inside the border (see Inset).
  TWrenLvGeometry Geometry() const;
  int Inset() const { return BorderColor == WrenColorNone ? 0 : 1; }
  // A row's rectangle in the control's own coordinates.
  RECT RowRectOf(int row) const;
  void InvalidateRow(int row);
  void MakeRowVisible(int row);
  // Rows that meet the part being repainted (last < first when none).
  void RowsToPaint(const TWrenCanvas& canvas, int& first, int& last) const;
  // Call when rows appear or vanish.
  void LayoutScrollBar();
  int Px(int v) const { return WrenScaled(v, DFactor()); }

  TWrenScrollBar* FScrollBar;
  int FScrollY = 0;
};

#!/usr/bin/env bash
# Draws the hint bar's images (ImageMagick 6). The PNG files are committed;
# run this again only to change them. Each is drawn at 4x and scaled down,
# which gives smooth edges at the bar's own size.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# 40 x 40: a white outline shield with the letters AD struck through, on clear
# ground (the bar fills the square with its blue first).
convert -size 160x160 xc:none \
  -fill none -stroke white -strokewidth 9 \
  -draw "path 'M 80,18 L 128,34 L 128,78 C 128,112 106,132 80,144 C 54,132 32,112 32,78 L 32,34 Z'" \
  -stroke none -fill white -font "$font" -pointsize 46 -gravity center -annotate +0+2 'AD' \
  -stroke white -strokewidth 8 -draw "line 44,118 116,44" \
  -resize 40x40 PNG32:shield.png

# One cell of an eye, 28 x 28, drawn at 112 x 112 in the given colour.
eye() {  # colour background struck output
  local strike=()
  [ "$3" = 1 ] && strike=(-stroke "$1" -strokewidth 9 -draw "line 26,86 86,26")
  convert -size 112x112 "xc:$2" \
    -fill none -stroke "$1" -strokewidth 8 \
    -draw "path 'M 14,56 Q 56,14 98,56 Q 56,98 14,56 Z'" \
    -fill "$1" -stroke none -draw "circle 56,56 56,42" \
    "${strike[@]}" -resize 28x28 "PNG32:$4"
}
# Cells left to right: normal, hot, pressed.
strip() {  # struck output
  eye '#08649d' none "$1" n.png
  eye '#08649d' '#dcebf5' "$1" h.png
  eye '#ffffff' '#08649d' "$1" p.png
  convert n.png h.png p.png +append +repage "PNG32:$2"
  rm -f n.png h.png p.png
}
strip 0 eye.png
strip 1 eye-struck.png

# 17 x 17 cells: a red cross on white, on light pink, on darker pink.
cross() {  # background output
  convert -size 68x68 "xc:$1" -stroke '#e0312b' -strokewidth 8 \
    -draw "line 20,20 48,48" -draw "line 48,20 20,48" -resize 17x17 "PNG32:$2"
}
cross '#ffffff' n.png
cross '#fbd9d8' h.png
cross '#f3a7a4' p.png
convert n.png h.png p.png +append +repage PNG32:close.png
rm -f n.png h.png p.png

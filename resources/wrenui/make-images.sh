#!/usr/bin/env bash
# Draws WrenUI's built-in pictures (ImageMagick 6) at 100, 150 and 200 %.
# The PNG files are committed; run this again only to change them.
#
# Each picture is drawn on a canvas eight times its size, with straight edges
# on whole pixels of the final size, and scaled down with a box filter: the
# straight lines stay sharp, the slanted ones get smooth edges.
#
# Most pictures are white masks: the controls colour them when they draw
# (caption buttons, check marks, arrows). The switch knob and the message box
# icons carry their own colours.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
M=8  # supersampling

# px SCALE BASE: BASE pixels at 100 % scaled (150 % rounds halves up).
px() { echo $(( ($2 * $1 + 50) / 100 )); }
# pen SCALE: stroke width in pixels (1 at 100 %, 2 above).
pen() { [ "$1" -gt 100 ] && echo 2 || echo 1; }

# out NAME SCALE SIZE ARGS...: draws ARGS on a clear SIZE x SIZE canvas.
out() {
  local name=$1 scale=$2 size=$3
  shift 3
  convert -size $((size * M))x$((size * M)) xc:none "$@" -filter box -resize ${size}x${size} \
    "PNG32:${name}-${scale}.png"
}
# A filled rectangle covering whole pixels x1..x2-1, y1..y2-1 (final pixels).
box() { echo "rectangle $(($1 * M)),$(($2 * M)) $(($3 * M - 1)),$(($4 * M - 1))"; }

for scale in 100 150 200; do
  p=$(pen $scale)

  # Caption buttons: 10 x 10 glyphs at 100 %.
  s=$(px $scale 10)
  out caption-close $scale $s -stroke white -strokewidth $((p * M + M / 2)) \
    -draw "stroke-linecap round line $((M / 2)),$((M / 2)) $((s * M - M / 2)),$((s * M - M / 2))" \
    -draw "stroke-linecap round line $((s * M - M / 2)),$((M / 2)) $((M / 2)),$((s * M - M / 2))"
  mid=$(((s - p) / 2))
  out caption-minimize $scale $s -fill white -draw "$(box 0 $mid $s $((mid + p)))"
  out caption-maximize $scale $s -fill white \
    -draw "$(box 0 0 $s $p)" -draw "$(box 0 $((s - p)) $s $s)" \
    -draw "$(box 0 0 $p $s)" -draw "$(box $((s - p)) 0 $s $s)"
  d=$(((s + 2) / 4))
  out caption-restore $scale $s -fill white \
    -draw "$(box 0 $d $((s - d)) $((d + p)))" -draw "$(box 0 $((s - p)) $((s - d)) $s)" \
    -draw "$(box 0 $d $p $s)" -draw "$(box $((s - d - p)) $d $((s - d)) $s)" \
    -draw "$(box $d 0 $s $p)" -draw "$(box $((s - p)) 0 $s $((s - d)))"
  out caption-menu $scale $s -fill white \
    -draw "$(box 0 $((s / 5)) $s $((s / 5 + p)))" -draw "$(box 0 $mid $s $((mid + p)))" \
    -draw "$(box 0 $((s - s / 5 - p)) $s $((s - s / 5)))"
  out caption-skin $scale $s -fill none -stroke white -strokewidth $((p * M)) \
    -draw "roundrectangle $((p * M / 2)),$((p * M / 2)) $((s * M - p * M / 2)),$((s * M - p * M / 2)) $((s * M / 4)),$((s * M / 4))" \
    -stroke none -fill white -draw "circle $((s * M / 2)),$((s * M / 2)) $((s * M / 2)),$((s * M / 2 - s * M / 6))"

  # The check mark: 14 x 14 at 100 % (the check box's size), strokes 2 px.
  s=$(px $scale 14)
  w=$((p * M + (scale == 150 ? M : 0) + M))  # 2, 3 and 4 px
  [ $scale = 100 ] && w=$((2 * M))
  out check $scale $s -fill none -stroke white -strokewidth $w \
    -draw "stroke-linecap round stroke-linejoin round polyline $((s * M * 3 / 14)),$((s * M * 7 / 14)) $((s * M * 6 / 14)),$((s * M * 10 / 14)) $((s * M * 11 / 14)),$((s * M * 4 / 14))"

  # Chevrons for drop-down and sort arrows: 10 x 6 at 100 %.
  s=$(px $scale 10)
  h=$(px $scale 6)
  chevron() {  # name y-top y-bottom
    convert -size $((s * M))x$((h * M)) xc:none -fill none -stroke white -strokewidth $((p * M + M / 2)) \
      -draw "stroke-linecap round stroke-linejoin round polyline $((M)),$2 $((s * M / 2)),$3 $((s * M - M)),$2" \
      -filter box -resize ${s}x${h} "PNG32:$1-${scale}.png"
  }
  chevron arrow-down $((M + M / 2)) $((h * M - M - M / 2))
  chevron arrow-up $((h * M - M - M / 2)) $((M + M / 2))
  # The sub-menu arrow: a small triangle pointing right, 5 x 9 at 100 %.
  w=$(px $scale 5)
  h=$(px $scale 9)
  convert -size $((w * M))x$((h * M)) xc:none -fill white \
    -draw "polygon 0,0 $((w * M)),$((h * M / 2)) 0,$((h * M))" \
    -filter box -resize ${w}x${h} "PNG32:arrow-right-${scale}.png"

  # The switch knob: three cells (normal, over, down) of 26 x 26 at 100 %,
  # a white disc with a grey rim, drawn inside a 3 px margin.
  s=$(px $scale 26)
  r=$(((s - 2 * $(px $scale 3)) * M / 2))
  c=$((s * M / 2))
  knob() {  # fill rim output
    convert -size $((s * M))x$((s * M)) xc:none \
      -fill "$1" -stroke "$2" -strokewidth $((p * M)) -draw "circle $c,$c $c,$((c - r))" \
      -filter box -resize ${s}x${s} "PNG32:$3"
  }
  knob '#f8f8f8' '#c8c8c8' n.png
  knob '#ffffff' '#a8a8a8' o.png
  knob '#ececec' '#909090' d.png
  convert n.png o.png d.png +append +repage "PNG32:knob-${scale}.png"
  rm -f n.png o.png d.png

  # Message box icons, 32 x 32 at 100 %: warning, error, information, question.
  s=$(px $scale 32)
  c=$((s * M / 2))
  r=$((s * M / 2 - M))
  icon() {  # colour sign output
    convert -size $((s * M))x$((s * M)) xc:none -fill "$1" -draw "circle $c,$c $c,$((c - r))" \
      -fill white -font "$font" -pointsize $((s * M * 2 / 3)) -gravity center -annotate +0+0 "$2" \
      -filter box -resize ${s}x${s} "PNG32:$3"
  }
  icon '#ffa500' '!' icon-warning-${scale}.png
  icon '#e03c3c' '×' icon-error-${scale}.png
  icon '#0078d7' 'i' icon-information-${scale}.png
  icon '#0078d7' '?' icon-confirmation-${scale}.png
done

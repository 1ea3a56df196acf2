#!/usr/bin/env bash
# Draws the main window's and the about box's built-in pictures (ImageMagick 6).
# The PNG files are committed; run this again only to change them.
#
# Every picture is drawn once at 8x its size at 100 % and scaled down to the
# 100 %, 150 % and 200 % files (<name>-100.png, -150.png, -200.png), which
# gives smooth edges at every size. Shapes are written in the picture's own
# 100 % units; "scale 8,8" at the head of each drawing does the rest.
set -euo pipefail
cd "$(dirname "$0")"

# Palette: the program's blues, with orange, green and red accents.
blue='#1E88E5'
blue_dark='#1565C0'
blue_mid='#42A5F5'
blue_light='#90CAF9'
blue_pale='#E3F2FD'
orange='#FB8C00'
orange_dark='#EF6C00'
green='#43A047'
green_dark='#2E7D32'
red='#E53935'
grey='#B0BEC5'

# render NAME SIZE DRAWING [extra convert options applied to the 8x master]
render() {
  local name=$1 size=$2 mvg=$3
  shift 3
  local master=$((size * 8))
  convert -size "${master}x${master}" xc:none -draw "scale 8,8 $mvg" "$@" "PNG32:$name-master.png"
  for pct in 100 150 200; do
    local px=$(( (size * pct + 50) / 100 ))
    convert "$name-master.png" -filter Lanczos -resize "${px}x${px}" -strip "PNG32:$name-$pct.png"
  done
  rm -f "$name-master.png"
}

# A shield in a 48-unit box, and its right half (a darker tone gives the flat
# two-tone look of all three status pictures).
shield='M 24,3 L 41,9.5 L 41,22 C 41,33.5 34,41 24,45.5 C 14,41 7,33.5 7,22 L 7,9.5 Z'
shield_right='M 24,3 L 41,9.5 L 41,22 C 41,33.5 34,41 24,45.5 Z'
status() {  # name light dark glyph
  render "$1" 48 "fill '$2' path '$shield' fill '$3' path '$shield_right' $4"
}

# Start: the program's blue shield with a small white one inside.
status status-start "$blue" "$blue_dark" \
  "push graphic-context translate 24,24.2 scale 0.45,0.45 translate -24,-24.2
   fill white path '$shield' pop graphic-context"
# Found: orange shield with an exclamation mark.
status status-found "$orange" "$orange_dark" \
  "fill white roundrectangle 21.8,11 26.2,29 2.2,2.2 circle 24,35 24,37.6"
# Clean or fixed: green shield with a check mark.
status status-clean "$green" "$green_dark" \
  "fill none stroke white stroke-width 4.2 stroke-linecap round stroke-linejoin round
   polyline 15.5,24.5 21.5,30.5 33,18"

# Empty-list features, 84 units on a pale blue disc.
disc="fill '$blue_pale' circle 42,42 42,1"
# A red removal badge with a white cross at (x, y), radius 9.
badge_x() {
  local x=$1 y=$2
  echo "fill '$red' stroke white stroke-width 2 circle $x,$y $((x + 9)),$y
        stroke white stroke-width 2.6 stroke-linecap round
        line $((x - 3)),$((y - 3)) $((x + 3)),$((y + 3)) line $((x + 3)),$((y - 3)) $((x - 3)),$((y + 3))
        stroke none"
}
# 1: pop-up programs: a window with an orange pop-up in front, struck out.
render feature1 84 "$disc
  fill white stroke '$blue' stroke-width 2.5 roundrectangle 15,20 59,55 4,4
  stroke none fill '$blue' roundrectangle 15,20 59,29 4,4 rectangle 15,25 59,29
  fill '$blue_light' roundrectangle 20,35 44,38 1.5,1.5 roundrectangle 20,42 38,45 1.5,1.5
  fill '$orange' stroke white stroke-width 2 roundrectangle 36,38 68,64 3.5,3.5
  stroke none fill white roundrectangle 41,45 63,48 1.5,1.5 roundrectangle 41,52 57,55 1.5,1.5
  $(badge_x 64 38)"
# 2: desktop advertising icons: a screen with icons, one struck out.
render feature2 84 "$disc
  fill '$blue' roundrectangle 13,18 71,56 4,4
  fill white rectangle 17,22 67,52
  fill '$blue_dark' path 'M 36,56 L 48,56 L 50,64 L 34,64 Z' roundrectangle 27,63 57,67 2,2
  fill '$blue_mid' roundrectangle 21,26 30,35 2,2 roundrectangle 21,39 30,48 2,2 roundrectangle 34,26 43,35 2,2
  fill '$orange' roundrectangle 47,33 59,45 2.5,2.5
  $(badge_x 60 33)"
# 3: real-time protection: the blue shield with a pulse line.
render feature3 84 "$disc
  fill '$blue' path 'M 42,12 L 64,20.5 L 64,38 C 64,53 55,63 42,69 C 29,63 20,53 20,38 L 20,20.5 Z'
  fill '$blue_dark' path 'M 42,12 L 64,20.5 L 64,38 C 64,53 55,63 42,69 Z'
  fill none stroke white stroke-width 3.6 stroke-linecap round stroke-linejoin round
  polyline 27,41 34,41 38,32 44,50 48,38 51,41 57,41"

# The badge: a red dot with a thin white ring so it stands out on any button.
render badge 10 "fill white circle 5,5 5,0 fill '$red' circle 5,5 5,0.9"

# The program's mark: a white T over two waves on a blue disc (the waves are
# clipped to the disc). $1 size, $2 disc colour, $3 T colour, $4 the waves.
mark() {  # name size disc tcolour wave1 wave2
  local name=$1 s=$2
  # In units of a 128 box; scaled to s.
  local k
  k=$(awk "BEGIN{print $s/128}")
  local shape="scale $k,$k
    fill '$3' circle 64,64 64,1
    fill '$4' roundrectangle 33,27 95,44 4,4 roundrectangle 55,27 73,100 4,4"
  local waves="scale $k,$k
    fill '$5' path 'M 0,92 C 20,80 38,80 58,92 C 78,104 98,104 128,90 L 128,128 L 0,128 Z'
    fill '$6' path 'M 0,104 C 22,94 42,96 64,106 C 84,115 104,112 128,102 L 128,128 L 0,128 Z'"
  local master=$((s * 8))
  convert -size "${master}x${master}" xc:none -draw "scale 8,8 $shape" \
    \( -size "${master}x${master}" xc:none -draw "scale 8,8 $waves" \) -composite \
    \( -size "${master}x${master}" xc:none -draw "scale 8,8 scale $k,$k fill black circle 64,64 64,1" \) \
    -compose DstIn -composite -compose Over PNG32:"$name-master.png"
  for pct in 100 150 200; do
    local px=$(( (s * pct + 50) / 100 ))
    convert "$name-master.png" -filter Lanczos -resize "${px}x${px}" -strip "PNG32:$name-$pct.png"
  done
  rm -f "$name-master.png"
}
# The about box's product picture.
mark product 128 "$blue" white "$blue_mid" "$blue_light"
# The message box's caption mark: white disc with a blue T, for a blue caption.
mark caption-mark 16 white "$blue" "$blue_light" "$blue_mid"

# Row images of the result list, 32 units (shipped at 32, 48 and 64 pixels).
rowimg() {  # index drawing
  local name="row$1"
  local master=256
  convert -size "${master}x${master}" xc:none -draw "scale 8,8 $2" "PNG32:$name-master.png"
  for px in 32 48 64; do
    convert "$name-master.png" -filter Lanczos -resize "${px}x${px}" -strip "PNG32:$name-$px.png"
  done
  rm -f "$name-master.png"
}
# 0: a program whose own icon could not be read: a plain window.
rowimg 0 "fill white stroke '$blue' stroke-width 2 roundrectangle 3,5 29,27 3,3
  stroke none fill '$blue' roundrectangle 3,5 29,11 3,3 rectangle 3,8 29,11
  fill '$grey' roundrectangle 7,15 22,17 1,1 roundrectangle 7,20 18,22 1,1"
# 1: a shell namespace icon: a folder.
rowimg 1 "fill '$orange_dark' path 'M 3,8 L 3,26 L 29,26 L 29,10 L 15,10 L 12,6 L 5,6 Q 3,6 3,8 Z'
  fill '$orange' roundrectangle 3,12 29,27 2,2"
# 2: a browser start page or web shortcut: a globe.
rowimg 2 "fill '$blue' circle 16,16 16,2.5
  fill none stroke white stroke-width 1.6
  ellipse 16,16 5.5,13.5 0,360 line 3,16 29,16
  path 'M 5,9.5 Q 16,13 27,9.5' path 'M 5,22.5 Q 16,19 27,22.5'"
# 3: a service: a gear.
gear=$(awk 'BEGIN{
  pi=atan2(0,-1); n=8; ro=14; ri=10.5; cx=16; cy=16; s="";
  for(i=0;i<n;i++){ a=2*pi*i/n; w=pi/n*0.55;
    split(sprintf("%f %f %f %f", a-w*1.35, a-w*0.8, a+w*0.8, a+w*1.35), t, " ");
    s=s sprintf("%.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f ",
      cx+ri*cos(t[1]), cy+ri*sin(t[1]), cx+ro*cos(t[2]), cy+ro*sin(t[2]),
      cx+ro*cos(t[3]), cy+ro*sin(t[3]), cx+ri*cos(t[4]), cy+ri*sin(t[4])) }
  print s }')
rowimg 3 "fill '$blue' polygon $gear circle 16,16 16,4.5 fill white circle 16,16 16,11.5"
# 4: an icon-overlay handler: a tile with an overlay mark in its corner.
rowimg 4 "fill '$blue_pale' stroke '$blue' stroke-width 1.6 roundrectangle 4,3 28,27 3,3
  stroke none fill '$blue_mid' roundrectangle 9,8 23,19 2,2
  fill '$orange' stroke white stroke-width 1.5 circle 9,24 9,17.5
  fill none stroke white stroke-width 1.8 stroke-linecap round stroke-linejoin round
  polyline 6.5,26 11,21.5 polyline 8,21.5 11,21.5 11,24.5"

# Share buttons, 20 units: a coloured tile with a white mark. 0 mail, 1 the
# micro-blog, 2 the social network; 3-5 the Chinese set's social network,
# micro-blog and web forum.
latin_bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
tile() { echo "fill '$1' roundrectangle 0.5,0.5 19.5,19.5 3.5,3.5"; }
mark() {  # font pointsize(8x) y-offset(8x) text
  echo -font "$1" -pointsize "$2" -fill white -gravity center -annotate "+0+$3" "$4"
}
render share0 20 "$(tile '#607D8B')
  fill none stroke white stroke-width 1.5 stroke-linejoin round
  rectangle 4.5,6 15.5,14.5 polyline 4.5,6.2 10,10.8 15.5,6.2"
# shellcheck disable=SC2046
render share1 20 "$(tile '#1DA1F2')" $(mark "$latin_bold" 112 4 t)
# shellcheck disable=SC2046
render share2 20 "$(tile '#3B5998')" $(mark "$latin_bold" 120 8 f)
# shellcheck disable=SC2046
render share3 20 "$(tile '#005EAC')" $(mark "$cjk" 104 0 人)
# shellcheck disable=SC2046
render share4 20 "$(tile '#E6162D')" $(mark "$cjk" 104 0 微)
# shellcheck disable=SC2046
render share5 20 "$(tile '#2E963D')" $(mark "$cjk" 104 0 论)

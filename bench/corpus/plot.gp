# Bytes against encode CPU of the corpus comparison's encoders.
# gnuplot -e "datafile='plot.dat'; output='plot.png'; shipped=MB" plot.gp
# plot.dat: one line per encoder: name, CPU seconds, total MB (QPX /best,
# QPX ranked, QPX max, optipng, qoi, webp -z 6, webp -z 9 in this order).
set terminal pngcairo size 900,600 font "sans,11"
set output output
set title "Sprite corpus: total size against encode CPU (lower left is better)"
set xlabel "encode CPU seconds (user + sys), log scale"
set ylabel "total size, MB"
set logscale x
set grid
set key top right box opaque
set offsets graph 0.15, graph 0.15, graph 0.1, graph 0.1
set arrow from graph 0, first shipped to graph 1, first shipped nohead dashtype 2 lc rgb "#888888"
set label "PNG as shipped" at graph 0.02, first shipped offset 0, 0.7 tc rgb "#666666"
titles = "'QPX /best (QpxConverter)' 'QPX ranked (qpx encode)' 'QPX --max' 'optipng -o2' 'QOI (qoiconv)' 'WebP lossless -z 6' 'WebP lossless -z 9'"
plot for [i = 1:7] datafile every ::(i - 1)::(i - 1) using 2:3 with points pt (3 + i) ps 2.2 \
     title word(titles, i)

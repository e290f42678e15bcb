// The wavetable synthesiser's preset bank as patch text, written by prism_bank_gen.py
// from its per-kind recipes: change the recipes and run the generator rather than
// editing this file.
#include "prism_tables.hpp"

namespace zunt::daw::dsp {

namespace {

// clang-format off
constexpr std::string_view kPrismBankText = R"bank([Supersaw Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Supersaw Lead"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.4030 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3671 cut=0.6928
res=0.3368 amp_a=0.0000 amp_r=0.2258 glide=0.1000 drift=0.2047 dl_mix=0.2237 rv_mix=0.1809

[Rolling Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rolling Bass"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.1760 b_semi=0.7500 b_lvl=0.0767 sub=0.4418 cut=0.4313
res=0.2226 drive=0.2576 amp_r=0.1216 drift=0.2996 rv_mix=0.0239

[Trance Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Trance Pluck"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4830 a_sprd=0.7000 a_oct=0.5000 a_fine=0.5000 a_lvl=0.8000
a_warp=0.0000 b_wave=0.5714 b_uni=0.0000 b_det=0.0000 b_sprd=0.5000 b_oct=0.5000 b_semi=0.7500
b_fine=0.5000 b_lvl=0.4000 b_warp=0.0000 ftype=0.2500 cut=0.4248 res=0.2500 drive=0.1000
keytr=0.5000 fenv=0.5000 amp_a=0.0000 amp_d=0.2598 amp_s=0.0000 amp_r=0.1949 m1_len=0.1429
m1_time=0.3525 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3500
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8100 hz_mix=0.0000 hz_1=0.7500
hz_2=0.6458 ph_mix=0.0000 ph_rate=0.3693 ph_dep=0.6000 ph_fb=0.4000 ph_st=0.3333 ch_mix=0.0000
ch_rate=0.0667 dl_mix=0.3000 dl_time=0.4286 dl_fb=0.4500 rv_mix=0.2200 rv_size=0.6000

[Uplift Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Uplift Pad"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4391 b_semi=0.6458 b_lvl=0.3740 cut=0.5664 amp_a=0.4833
amp_r=0.5712 drift=0.3064 ch_mix=0.3866 rv_mix=0.4904 rv_size=0.8899

[Gated Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gated Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3829 b_lvl=0.3179 cut=0.6968 amp_a=0.4369 amp_r=0.4242
l1_rate=0.6000 l1_shp=0.7500 drift=0.1862 ch_mix=0.3056 rv_mix=0.3517 rv_size=0.7541
x_l1amp=0.3000

[Offbeat Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Offbeat Bass"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.1922 b_lvl=0.2261 sub=0.5527 cut=0.4261 res=0.1591
drive=0.3778 amp_r=0.1595 drift=0.2004 rv_mix=0.0116

[Deep Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Stab"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3585 b_lvl=0.3697 cut=0.4940 amp_a=0.0000 amp_d=0.4230
amp_s=0.0871 amp_r=0.2262 drift=0.2305 dl_mix=0.1836 rv_mix=0.1643 m1_len=0.1429 m1_time=0.3274
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4009 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8108

[Warm Sub]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Warm Sub"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.1122 b_semi=0.7500 b_lvl=0.1153 sub=0.4838 cut=0.3975
res=0.1756 drive=0.1860 amp_r=0.1863 drift=0.2834 rv_mix=0.0095

[Dream Keys]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dream Keys"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2755 cut=0.6837 amp_a=0.0000
amp_d=0.5938 amp_s=0.2261 amp_r=0.2815 drift=0.1856 ch_mix=0.0370 rv_mix=0.2165

[Dub Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Chord"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4288 b_semi=0.7500 b_lvl=0.2149 cut=0.4223 amp_a=0.0000
amp_d=0.3269 amp_s=0.1312 amp_r=0.2331 drift=0.3343 dl_mix=0.1783 rv_mix=0.2353 m1_len=0.1429
m1_time=0.3751 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3666
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7840

[Deep Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Pluck"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.2596 b_lvl=0.2154 cut=0.3606 amp_a=0.0000 amp_d=0.2598
amp_s=0.0000 amp_r=0.1949 drift=0.2578 dl_mix=0.2519 rv_mix=0.1480 m1_len=0.1429 m1_time=0.3353
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2869 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8428

[Disco Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Strings"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3813 cut=0.6173 amp_a=0.2286 amp_r=0.4270 l1_rate=0.5396
drift=0.1589 ch_mix=0.2491 rv_mix=0.4045 x_l1pit=0.5040

[Octave Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Octave Bass"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.1079 b_lvl=0.2750 sub=0.4194 cut=0.4058 res=0.3415
drive=0.2444 amp_r=0.1324 drift=0.1685 rv_mix=0.0223

[Funk Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Funk Pluck"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.2941 b_semi=0.7500 b_lvl=0.2130 cut=0.4265 amp_a=0.0000
amp_d=0.3058 amp_s=0.0000 amp_r=0.1670 drift=0.1927 dl_mix=0.3184 rv_mix=0.1907 m1_len=0.1429
m1_time=0.3132 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4190
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7904

[Phaser Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Phaser Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5353 b_semi=0.6458 b_lvl=0.3046 cut=0.5044 amp_a=0.3899
amp_r=0.5982 drift=0.2839 ch_mix=0.3303 rv_mix=0.5362 rv_size=0.7637

[Brass Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brass Stab"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3645 b_semi=0.7500 b_lvl=0.2926 cut=0.3800 amp_a=0.0000
amp_d=0.3184 amp_s=0.1125 amp_r=0.1611 drift=0.3261 dl_mix=0.1509 rv_mix=0.2476 m1_len=0.1429
m1_time=0.3119 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2702
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8308

[Witch Drag]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Witch Drag"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4015 b_lvl=0.2639 cut=0.5486 amp_a=0.3933 amp_r=0.5173
drift=0.3311 ch_mix=0.3008 rv_mix=0.4849 rv_size=0.7778

[Ritual Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ritual Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.8958 b_lvl=0.1869 mode=0.4000 amt=0.4637
cut=0.7789 amp_a=0.0000 amp_d=0.6974 amp_s=0.0000 amp_r=0.5781 drift=0.2615 rv_mix=0.3731

[Dark Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Choir"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4413 ftype=0.5000 cut=0.5991 res=0.4110 amp_a=0.3152
amp_r=0.4422 drift=0.1794 out=0.8643 ch_mix=0.4774 rv_mix=0.3931

[Void Sub]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Void Sub"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.1235 b_semi=0.7500 b_lvl=0.2198 sub=0.3522 cut=0.5284
res=0.2761 drive=0.3625 amp_r=0.1583 drift=0.2813 rv_mix=0.0216

[Cursed Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cursed Arp"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4120 b_lvl=0.3353 cut=0.4989 amp_a=0.0000 amp_d=0.3629
amp_s=0.0000 amp_r=0.1610 drift=0.3413 dl_mix=0.1947 rv_mix=0.2446 m1_len=0.1429 m1_time=0.3900
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3876 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8146

[Black Mass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Black Mass"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.3928 b_semi=0.7500 b_lvl=0.4010 cut=0.6407 amp_a=0.3063
amp_r=0.5978 drift=0.2171 ch_mix=0.3824 rv_mix=0.4925 rv_size=0.8551

[Hyper Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hyper Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4515 b_wave=0.2857 b_semi=0.7500 b_lvl=0.2819 cut=0.6372
res=0.2399 amp_a=0.0000 amp_r=0.2362 glide=0.1000 drift=0.2110 dl_mix=0.2983 rv_mix=0.1802

[Glitch Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glitch Pluck"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.4316 b_semi=0.7500 b_lvl=0.2571 cut=0.4962 amp_a=0.0000
amp_d=0.3171 amp_s=0.0000 amp_r=0.1976 drift=0.2894 dl_mix=0.2120 rv_mix=0.1381 m1_len=0.1429
m1_time=0.3166 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3871
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8392

[Bubble Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bubble Bass"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.1961 b_lvl=0.1920 sub=0.5824 cut=0.5078 res=0.2073
drive=0.2849 amp_r=0.2166 drift=0.1927 rv_mix=0.0022

[Sugar Stack]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sugar Stack"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.3071 b_wave=0.2857 b_lvl=0.4205 cut=0.7846 res=0.3131
amp_a=0.0000 amp_r=0.3094 glide=0.1000 drift=0.1883 dl_mix=0.2723 rv_mix=0.2902

[Chipmunk Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chipmunk Arp"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3343 b_lvl=0.3958 cut=0.3795 amp_a=0.0000 amp_d=0.3633
amp_s=0.0000 amp_r=0.2100 drift=0.3040 dl_mix=0.2204 rv_mix=0.2964 m1_len=0.1429 m1_time=0.3589
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3202 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8241

[Candy Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Candy Pad"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.4209 b_lvl=0.3822 cut=0.6450 amp_a=0.3544 amp_r=0.5803
drift=0.2674 ch_mix=0.2637 rv_mix=0.4501 rv_size=0.7027

[19 EDO Glass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "19 EDO Glass"
type = prism
scale=0.0667 root=0.0000 stretch=0.5000 a_wave=0.8571 a_uni=0.1667 a_det=0.3162 a_sprd=0.6000
a_oct=0.5000 a_fine=0.5000 a_lvl=0.7000 a_warp=0.0000 b_wave=0.1429 b_uni=0.0000 b_det=0.0000
b_sprd=0.5000 b_oct=0.5000 b_semi=0.7500 b_fine=0.5000 b_lvl=0.3000 b_warp=0.0000 ftype=0.0000
cut=0.8022 res=0.1200 drive=0.1000 keytr=0.5000 fenv=0.5000 amp_a=0.0258 amp_d=0.6305
amp_s=0.1000 amp_r=0.4219 hz_mix=0.0000 hz_1=0.7500 hz_2=0.6458 ph_mix=0.0000 ph_rate=0.3693
ph_dep=0.6000 ph_fb=0.4000 ph_st=0.3333 ch_mix=0.3000 ch_rate=0.0667 dl_mix=0.2000
dl_time=0.5714 dl_fb=0.4000 rv_mix=0.5500 rv_size=0.8000

[Slendro Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Slendro Pad"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.5291 b_semi=0.7500 b_lvl=0.4407 cut=0.6711 amp_a=0.4687
amp_r=0.5692 drift=0.3036 scale=0.7333 ch_mix=0.3554 rv_mix=0.3591 rv_size=0.7933

[Bohlen Drone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bohlen Drone"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.5079 b_lvl=0.2233 hum=0.3785 cut=0.5034 amp_a=0.4804
amp_r=0.4410 drift=0.1984 scale=0.6667 ch_mix=0.1517 rv_mix=0.5156 rv_size=0.8933

[Quarter Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Quarter Lead"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4153 b_wave=0.5714 b_semi=0.6458 b_lvl=0.3850 cut=0.6527
res=0.2049 amp_a=0.0000 amp_r=0.2073 glide=0.2000 drift=0.3001 scale=0.2000 dl_mix=0.2717
rv_mix=0.2504

[Analog Hum]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Analog Hum"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4625 b_lvl=0.2844 hum=0.4866 cut=0.6930 amp_a=0.5817
amp_r=0.5529 drift=0.1849 ch_mix=0.3287 rv_mix=0.3782 rv_size=0.8433

[Tape Dream]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tape Dream"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5091 b_lvl=0.2468 cut=0.5236 amp_a=0.3458 amp_r=0.5758
drift=0.2089 ch_mix=0.3056 rv_mix=0.5242 rv_size=0.8520

[Radio Ghost]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Radio Ghost"
type = prism
a_wave=0.4286 noise=0.3854 cut=0.6277 res=0.5384 amp_a=0.2493 amp_r=0.5963 l1_rate=0.3672
drift=0.2502 ph_mix=0.4142 rv_mix=0.4334 x_l1cut=0.8239

[Prism Bloom]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Prism Bloom"
type = prism
a_wave=0.2857 noise=0.2117 cut=0.5081 res=0.5740 amp_a=0.1412 amp_r=0.5196 l1_rate=0.2982
drift=0.1922 ph_mix=0.3320 rv_mix=0.4760 x_l1cut=0.7470

[Classic Trance Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Classic Trance Pad"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.4221 b_semi=0.7500 b_lvl=0.2343 cut=0.6732 amp_a=0.3221
amp_r=0.4546 drift=0.1703 ch_mix=0.2705 rv_mix=0.4673 rv_size=0.7002

[Classic Trance Pad Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Classic Trance Pad Two"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.5487 b_semi=0.6458 b_lvl=0.4327 cut=0.5936 amp_a=0.3034
amp_r=0.5910 drift=0.1880 ch_mix=0.3582 rv_mix=0.4090 rv_size=0.8980

[Dark Pad One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Pad One"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4613 b_semi=0.6458 b_lvl=0.2945 cut=0.6138 amp_a=0.3975
amp_r=0.5065 drift=0.2049 ch_mix=0.2223 rv_mix=0.4959 rv_size=0.7699

[Dark Pad Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Pad Two"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4702 b_semi=0.6458 b_lvl=0.2091 cut=0.6361 amp_a=0.3942
amp_r=0.5094 drift=0.2221 ch_mix=0.1788 rv_mix=0.4433 rv_size=0.7969

[Dark Pad Three]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Pad Three"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3777 b_semi=0.7500 b_lvl=0.2448 cut=0.6385 amp_a=0.3114
amp_r=0.4508 drift=0.2251 ch_mix=0.3214 rv_mix=0.3895 rv_size=0.8124

[Dreamer Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamer Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5446 b_lvl=0.2282 cut=0.7036 amp_a=0.4512 amp_r=0.4367
drift=0.2843 ch_mix=0.2703 rv_mix=0.3532 rv_size=0.8640

[Dreamer Pad Wide]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamer Pad Wide"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5061 b_lvl=0.2460 cut=0.7022 amp_a=0.4646 amp_r=0.5027
drift=0.2002 ch_mix=0.3216 rv_mix=0.3892 rv_size=0.7661

[Earth Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Earth Pad"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.5046 b_lvl=0.2646 cut=0.5371 amp_a=0.3011 amp_r=0.4410
drift=0.2120 ch_mix=0.1656 rv_mix=0.4849 rv_size=0.8812

[Ether Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ether Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4969 b_semi=0.6458 b_lvl=0.3497 cut=0.6200 amp_a=0.3793
amp_r=0.4494 drift=0.2029 ch_mix=0.2022 rv_mix=0.4918 rv_size=0.8048

[Tender Gated Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tender Gated Pad"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.3914 b_semi=0.7500 b_lvl=0.4313 cut=0.5893 amp_a=0.4906
amp_r=0.4421 l1_rate=0.6000 l1_shp=0.7500 drift=0.2757 ch_mix=0.1666 rv_mix=0.3564
rv_size=0.7879 x_l1amp=0.3000

[Pedro Gated Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pedro Gated Pad"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4961 b_semi=0.7500 b_lvl=0.3674 cut=0.5444 amp_a=0.3414
amp_r=0.4512 l1_rate=0.6000 l1_shp=0.7500 drift=0.2464 ch_mix=0.1825 rv_mix=0.3692
rv_size=0.7295 x_l1amp=0.3000

[Choir Pad Classic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Choir Pad Classic"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4360 ftype=0.5000 cut=0.6462 res=0.4967 amp_a=0.2696
amp_r=0.4931 drift=0.2224 out=0.8051 ch_mix=0.4472 rv_mix=0.4087

[Oldskool Choir Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Oldskool Choir Pad"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3498 ftype=0.5000 cut=0.6096 res=0.5214 amp_a=0.2999
amp_r=0.5283 drift=0.3198 out=0.8243 ch_mix=0.4742 rv_mix=0.4398

[Polar Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Polar Pad"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.4604 b_semi=0.6458 b_lvl=0.2486 cut=0.5274 amp_a=0.3678
amp_r=0.4175 drift=0.2272 ch_mix=0.2444 rv_mix=0.5277 rv_size=0.8922

[Nebula Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nebula Pad"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3549 b_semi=0.7500 b_lvl=0.4140 cut=0.6755 amp_a=0.4667
amp_r=0.4500 drift=0.1737 ch_mix=0.2780 rv_mix=0.5273 rv_size=0.7547

[Rainy Day Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rainy Day Pad"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4085 b_semi=0.7500 b_lvl=0.4073 cut=0.5024 amp_a=0.3945
amp_r=0.4593 drift=0.2046 ch_mix=0.2247 rv_mix=0.5101 rv_size=0.7162

[Spacey Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Spacey Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.3896 b_lvl=0.3453 cut=0.6214 amp_a=0.4022 amp_r=0.4142
drift=0.2685 ch_mix=0.2133 rv_mix=0.4051 rv_size=0.8523

[Soft Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Soft Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.5330 b_semi=0.7500 b_lvl=0.3044 cut=0.5992 amp_a=0.4716
amp_r=0.4230 drift=0.2180 ch_mix=0.1807 rv_mix=0.4321 rv_size=0.8211

[Strange Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Strange Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4293 b_lvl=0.3615 cut=0.6951 amp_a=0.3607 amp_r=0.4440
drift=0.2803 ch_mix=0.2975 rv_mix=0.4473 rv_size=0.7939

[Netherworld Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Netherworld Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4096 b_lvl=0.3264 cut=0.5695 amp_a=0.4514 amp_r=0.4722
drift=0.2060 ch_mix=0.2253 rv_mix=0.3861 rv_size=0.7764

[Monk Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Monk Pad"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4273 b_lvl=0.4037 cut=0.7015 amp_a=0.4279 amp_r=0.5594
drift=0.1891 ch_mix=0.3062 rv_mix=0.5386 rv_size=0.8112

[Fire Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fire Pad"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.5050 b_lvl=0.3549 cut=0.6794 amp_a=0.4998 amp_r=0.5840
drift=0.1935 ch_mix=0.2065 rv_mix=0.4861 rv_size=0.7537

[Heavy Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heavy Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5419 b_lvl=0.3302 cut=0.5037 amp_a=0.3366 amp_r=0.5128
drift=0.2474 ch_mix=0.1859 rv_mix=0.4432 rv_size=0.8230

[Pad of Many]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pad of Many"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4736 b_semi=0.6458 b_lvl=0.2326 cut=0.6447 amp_a=0.3792
amp_r=0.5329 drift=0.1729 ch_mix=0.2521 rv_mix=0.4892 rv_size=0.7533

[Electric Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Electric Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.5371 b_semi=0.7500 b_lvl=0.2735 cut=0.6157 amp_a=0.3732
amp_r=0.5954 drift=0.2269 ch_mix=0.3287 rv_mix=0.5104 rv_size=0.8384

[Organ Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Organ Pad"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.5662 sub=0.4794 cut=0.7438
amp_s=1.0000 amp_r=0.1842 drift=0.1549 ch_mix=0.3564 rv_mix=0.2383

[Hardstyle Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardstyle Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3569 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4282 cut=0.8251
res=0.3277 amp_a=0.0000 amp_r=0.2444 glide=0.2000 drift=0.2393 dl_mix=0.2189 rv_mix=0.1637

[Hardstyle Lead Tuned]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardstyle Lead Tuned"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3154 b_wave=0.5714 b_semi=0.7500 b_lvl=0.2926 cut=0.6595
res=0.2716 amp_a=0.0000 amp_r=0.2321 drift=0.2058 dl_mix=0.1393 rv_mix=0.2401

[Hardstyle Lead Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardstyle Lead Two"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4097 b_wave=0.2857 b_lvl=0.2852 cut=0.7294 res=0.2767
amp_a=0.0000 amp_r=0.2674 glide=0.2000 drift=0.1779 dl_mix=0.1919 rv_mix=0.2525

[Simple Trance Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Simple Trance Lead"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4431 b_wave=0.5714 b_semi=0.7500 b_lvl=0.3250 cut=0.8257
res=0.2545 amp_a=0.0000 amp_r=0.2346 glide=0.1000 drift=0.2811 dl_mix=0.1998 rv_mix=0.2608

[Hoover Dark]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Dark"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3202 b_wave=0.2857 b_lvl=0.3290 cut=0.7277 res=0.3003
amp_a=0.0000 amp_r=0.2527 glide=0.1000 drift=0.1652 dl_mix=0.1783 rv_mix=0.2831

[Hoover Heaven]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Heaven"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3107 b_wave=0.2857 b_semi=0.7500 b_lvl=0.2614 cut=0.6327
res=0.2016 amp_a=0.0000 amp_r=0.2051 glide=0.2000 drift=0.3021 dl_mix=0.2081 rv_mix=0.2226

[Hoover Jump]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Jump"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3759 b_wave=0.2857 b_lvl=0.3093 cut=0.6555 res=0.2525
amp_a=0.0000 amp_r=0.2757 glide=0.2000 drift=0.2006 dl_mix=0.1370 rv_mix=0.2923

[Hoover Epic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Epic"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3045 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4626 cut=0.6417
res=0.1779 amp_a=0.0000 amp_r=0.2495 glide=0.2000 drift=0.1757 dl_mix=0.2271 rv_mix=0.1557

[Glass Lead With Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glass Lead With Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1670 mode=0.4000 amt=0.4548
cut=0.7550 amp_a=0.0000 amp_d=0.6224 amp_s=0.0000 amp_r=0.5241 drift=0.2353 rv_mix=0.3226

[Dance Lead Phobia]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Lead Phobia"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4417 b_wave=0.5714 b_semi=0.7500 b_lvl=0.3669 cut=0.6436
res=0.2745 amp_a=0.0000 amp_r=0.3157 glide=0.1000 drift=0.3421 dl_mix=0.1981 rv_mix=0.2081

[Retro Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Retro Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3010 b_wave=0.2857 b_lvl=0.2726 cut=0.7274 res=0.3060
amp_a=0.0000 amp_r=0.2809 drift=0.2064 dl_mix=0.2269 rv_mix=0.2477

[Spacer Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Spacer Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4307 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4277 cut=0.7387
res=0.1769 amp_a=0.0000 amp_r=0.3047 glide=0.1000 drift=0.2915 dl_mix=0.1379 rv_mix=0.2717

[Funky Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Funky Lead"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.3422 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4024 cut=0.7110
res=0.2550 amp_a=0.0000 amp_r=0.2265 drift=0.1746 dl_mix=0.2039 rv_mix=0.1655

[Shoop Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Shoop Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3135 b_wave=0.5714 b_semi=0.7500 b_lvl=0.2894 cut=0.6730
res=0.3425 amp_a=0.0000 amp_r=0.3005 glide=0.2000 drift=0.2542 dl_mix=0.2997 rv_mix=0.1909

[Dubble Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dubble Lead"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4252 b_wave=0.2857 b_lvl=0.3566 cut=0.6568 res=0.1914
amp_a=0.0000 amp_r=0.3176 glide=0.2000 drift=0.3406 dl_mix=0.2645 rv_mix=0.1691

[Happy Hardcore Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Happy Hardcore Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4176 b_wave=0.5714 b_semi=0.7500 b_lvl=0.2550 cut=0.6794
res=0.2098 amp_a=0.0000 amp_r=0.2700 drift=0.2537 dl_mix=0.1966 rv_mix=0.2502

[Panama Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Panama Synth"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4347 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4912 cut=0.7956
res=0.3331 amp_a=0.0000 amp_r=0.2839 drift=0.3343 dl_mix=0.2641 rv_mix=0.1953

[Panama Synth Four]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Panama Synth Four"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.4604 b_wave=0.2857 b_semi=0.7500 b_lvl=0.2875 cut=0.6664
res=0.1564 amp_a=0.0000 amp_r=0.2464 drift=0.2368 dl_mix=0.1792 rv_mix=0.2386

[Super Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Super Synth"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4684 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4587 cut=0.6664
res=0.1864 amp_a=0.0000 amp_r=0.2139 glide=0.2000 drift=0.3341 dl_mix=0.1689 rv_mix=0.2691

[Super Synth Hard]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Super Synth Hard"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3559 b_wave=0.5714 b_lvl=0.2943 cut=0.8313 res=0.2628
amp_a=0.0000 amp_r=0.2675 glide=0.1000 drift=0.3433 dl_mix=0.2702 rv_mix=0.2622

[Perfecto Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Perfecto Synth"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4017 b_wave=0.5714 b_lvl=0.3500 cut=0.8377 res=0.2852
amp_a=0.0000 amp_r=0.2296 glide=0.2000 drift=0.1528 dl_mix=0.2433 rv_mix=0.2852

[Heard It Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heard It Synth"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3579 b_wave=0.2857 b_lvl=0.4916 cut=0.6644 res=0.2552
amp_a=0.0000 amp_r=0.2509 glide=0.2000 drift=0.3287 dl_mix=0.2991 rv_mix=0.1829

[Hard Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hard Synth"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4612 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3714 cut=0.7602
res=0.1592 amp_a=0.0000 amp_r=0.2643 glide=0.2000 drift=0.1551 dl_mix=0.2131 rv_mix=0.2539

[Dirty Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dirty Lead"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3986 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3716 cut=0.6874
res=0.2534 amp_a=0.0000 amp_r=0.2189 drift=0.2810 dl_mix=0.1372 rv_mix=0.2685

[Screaming Electro]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Screaming Electro"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4904 b_semi=0.6458 b_lvl=0.2109 cut=0.5266 amp_a=0.3275
amp_r=0.5164 drift=0.2142 ch_mix=0.3231 rv_mix=0.3610 rv_size=0.8584

[Bass Donk]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Donk"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.1703 b_lvl=0.0043 sub=0.4730 cut=0.4959 res=0.2468
drive=0.2026 amp_r=0.1855 drift=0.2890 rv_mix=0.0237

[Bass Donk Hard]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Donk Hard"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.2496 b_semi=0.7500 b_lvl=0.2021 sub=0.5478 cut=0.4438
res=0.1540 drive=0.2313 amp_r=0.2070 drift=0.2155 rv_mix=0.0024

[Offbeat Bass Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Offbeat Bass Two"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.1822 b_semi=0.7500 b_lvl=0.0341 sub=0.4199 cut=0.3903
res=0.2754 drive=0.2446 amp_r=0.2179 drift=0.2162 rv_mix=0.0186

[Offbeat Bass Three]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Offbeat Bass Three"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.2570 b_semi=0.7500 b_lvl=0.1468 sub=0.4839 cut=0.4131
res=0.2892 drive=0.3271 amp_r=0.2047 drift=0.2041 rv_mix=0.0376

[Heavy Saw Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heavy Saw Bass"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.1098 b_semi=0.7500 b_lvl=0.2290 sub=0.3923 cut=0.4584
res=0.3555 drive=0.3043 amp_r=0.1854 drift=0.3434 rv_mix=0.0051

[Fuzzy Synth Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fuzzy Synth Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.1498 b_semi=0.7500 b_lvl=0.0806 sub=0.5517 cut=0.5483
res=0.2889 drive=0.2857 amp_r=0.1789 drift=0.2207 rv_mix=0.0381

[Sine Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sine Bass"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.1106 b_lvl=0.2212 sub=0.4777 cut=0.5233 res=0.2897
drive=0.2768 amp_r=0.1967 drift=0.1870 rv_mix=0.0582

[Mega Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Mega Bass"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.1405 b_semi=0.7500 b_lvl=0.2074 sub=0.5702 cut=0.5117
res=0.1660 drive=0.3516 amp_r=0.2199 drift=0.2763 rv_mix=0.0005

[Fallout Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fallout Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.2721 b_semi=0.7500 b_lvl=0.2251 sub=0.4925 cut=0.5289
res=0.1660 drive=0.3772 amp_r=0.1275 drift=0.2738 rv_mix=0.0102

[Punch Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Punch Bass"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2654 b_semi=0.7500 b_lvl=0.0108 sub=0.4943 cut=0.4226
res=0.2510 drive=0.3456 amp_r=0.1801 drift=0.3193 rv_mix=0.0551

[Electric Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Electric Bass"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.2809 b_semi=0.7500 b_lvl=0.0859 sub=0.3577 cut=0.4323
res=0.2582 drive=0.1910 amp_r=0.1876 drift=0.3348 rv_mix=0.0254

[Bass Guitar Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Guitar Pluck"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.3847 b_semi=0.7500 b_lvl=0.3796 cut=0.3682 amp_a=0.0000
amp_d=0.3661 amp_s=0.0000 amp_r=0.1922 drift=0.3330 dl_mix=0.2274 rv_mix=0.2866 m1_len=0.1429
m1_time=0.3633 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3179
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7701

[Fretless Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fretless Bass"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2563 b_lvl=0.0793 sub=0.5030 cut=0.3846 res=0.3322
drive=0.2700 amp_r=0.1238 drift=0.3005 rv_mix=0.0513

[Flute Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Flute Bass"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3210 cut=0.5831 amp_a=0.2022 amp_r=0.4079 l1_rate=0.4810
drift=0.2765 ch_mix=0.2838 rv_mix=0.3802 x_l1pit=0.5040

[Circulating Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Circulating Bass"
type = prism
a_wave=0.5714 a_uni=0.0000 a_det=0.2079 b_lvl=0.0965 sub=0.4670 cut=0.5171 res=0.1850
drive=0.2698 amp_r=0.1810 drift=0.2759 rv_mix=0.0271

[Nasty Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nasty Bass"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.1127 b_lvl=0.1825 sub=0.5575 cut=0.5155 res=0.3262
drive=0.3065 amp_r=0.2049 drift=0.1640 rv_mix=0.0004

[Knarzy Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarzy Bass"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.1101 b_semi=0.7500 b_lvl=0.0300 sub=0.5663 cut=0.4401
res=0.3208 drive=0.1881 amp_r=0.2070 drift=0.2614 rv_mix=0.0542

[Dub Steppy Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Steppy Bass"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.2902 b_lvl=0.2991 sub=0.3596 cut=0.5205 res=0.2754
drive=0.2690 amp_r=0.2074 l1_rate=0.4929 drift=0.2271 rv_mix=0.0449 x_l1cut=0.7860

[Dub Steppy Bass Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Steppy Bass Two"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.1884 b_semi=0.7500 b_lvl=0.1043 sub=0.4794 cut=0.4302
res=0.2182 drive=0.3016 amp_r=0.2172 l1_rate=0.5930 drift=0.1871 rv_mix=0.0358 x_l1cut=0.8033

[Greasy Wobble]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Greasy Wobble"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.2838 b_lvl=0.0954 sub=0.5020 cut=0.4504 res=0.3657
drive=0.2178 amp_r=0.1728 l1_rate=0.5535 drift=0.1827 rv_mix=0.0584 x_l1cut=0.7647

[Basic Wobble]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Basic Wobble"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.2235 b_semi=0.7500 b_lvl=0.1438 sub=0.4491 cut=0.4724
res=0.2373 drive=0.2511 amp_r=0.2100 l1_rate=0.5428 drift=0.3090 rv_mix=0.0591 x_l1cut=0.7862

[Neuro Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Neuro Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.2175 b_lvl=0.1960 sub=0.4927 cut=0.5480 res=0.3562
drive=0.3742 amp_r=0.1570 drift=0.3213 rv_mix=0.0335

[Tunnel Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tunnel Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.1106 b_lvl=0.2256 sub=0.4744 cut=0.4584 res=0.2362
drive=0.1581 amp_r=0.1378 drift=0.3092 rv_mix=0.0217

[Space Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Space Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.1901 b_semi=0.7500 b_lvl=0.0642 sub=0.4245 cut=0.4134
res=0.2304 drive=0.3091 amp_r=0.1405 drift=0.2387 rv_mix=0.0507

[Bajo Growl One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Growl One"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.1324 b_lvl=0.0122 sub=0.5545 cut=0.5274 res=0.2981
drive=0.1587 amp_r=0.1821 drift=0.2585 rv_mix=0.0220

[Bajo Growl Laser]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Growl Laser"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.1421 b_lvl=0.0291 sub=0.4991 cut=0.4381 res=0.3205
drive=0.3941 amp_r=0.1529 drift=0.1884 rv_mix=0.0439

[Bajo Psy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Psy"
type = prism
a_wave=0.5714 a_uni=0.0000 a_det=0.1544 b_semi=0.7500 b_lvl=0.0381 sub=0.5504 cut=0.5204
res=0.3299 drive=0.1733 amp_r=0.1906 drift=0.2223 rv_mix=0.0269

[Bajo Melbourne]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Melbourne"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.1296 b_lvl=0.0649 sub=0.3762 cut=0.3900 res=0.3138
drive=0.3395 amp_r=0.2148 drift=0.1720 rv_mix=0.0356

[Bajo Trance]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Trance"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.1243 b_semi=0.7500 b_lvl=0.1598 sub=0.4295 cut=0.4584
res=0.2460 drive=0.2185 amp_r=0.1532 drift=0.3399 rv_mix=0.0116

[Bajo Techno]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Techno"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2176 b_lvl=0.2730 sub=0.3745 cut=0.3956 res=0.3544
drive=0.1906 amp_r=0.1394 drift=0.2577 rv_mix=0.0219

[Bajo Sweat]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bajo Sweat"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2018 b_semi=0.7500 b_lvl=0.2399 sub=0.4753 cut=0.4813
res=0.1843 drive=0.2184 amp_r=0.1217 drift=0.1652 rv_mix=0.0122

[Analog Bass One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Analog Bass One"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.2654 b_semi=0.7500 b_lvl=0.0897 sub=0.5603 cut=0.4183
res=0.2592 drive=0.3533 amp_r=0.1525 drift=0.2977 rv_mix=0.0547

[Seq Or Die Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Seq Or Die Bass"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3162 b_lvl=0.2584 cut=0.4498 amp_a=0.0000 amp_d=0.2892
amp_s=0.0000 amp_r=0.1507 drift=0.1971 dl_mix=0.2950 rv_mix=0.2456 m1_len=0.1429 m1_time=0.3487
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4119 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7542

[Face Eater]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Face Eater"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.1023 b_semi=0.7500 b_lvl=0.2666 sub=0.5962 cut=0.4671
res=0.3502 drive=0.3456 amp_r=0.1711 drift=0.2067 rv_mix=0.0328

[Knarky Arp One]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarky Arp One"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4444 b_semi=0.6458 b_lvl=0.3158 cut=0.4044 amp_a=0.0000
amp_d=0.3460 amp_s=0.0000 amp_r=0.2318 drift=0.1908 dl_mix=0.1667 rv_mix=0.1339 m1_len=0.1429
m1_time=0.3358 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4440
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7757

[Knarky Arp Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarky Arp Two"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4142 b_semi=0.6458 b_lvl=0.2872 cut=0.4492 amp_a=0.0000
amp_d=0.3422 amp_s=0.0000 amp_r=0.2396 drift=0.1753 dl_mix=0.1994 rv_mix=0.2165 m1_len=0.1429
m1_time=0.3511 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2775
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8322

[Knarky Arp Three]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Knarky Arp Three"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2953 b_lvl=0.4456 cut=0.4778 amp_a=0.0000 amp_d=0.3520
amp_s=0.0000 amp_r=0.2136 drift=0.3052 dl_mix=0.2386 rv_mix=0.1535 m1_len=0.1429 m1_time=0.3702
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4272 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8015

[Anero Synth Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Anero Synth Arp"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.3172 b_lvl=0.4144 cut=0.4790 amp_a=0.0000 amp_d=0.3902
amp_s=0.0000 amp_r=0.1836 drift=0.2043 dl_mix=0.2020 rv_mix=0.1762 m1_len=0.1429 m1_time=0.3403
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3784 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7644

[Slow Lizzy Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Slow Lizzy Arp"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3172 b_semi=0.6458 b_lvl=0.3753 cut=0.3568 amp_a=0.0000
amp_d=0.3963 amp_s=0.0000 amp_r=0.1712 drift=0.1962 dl_mix=0.2136 rv_mix=0.1731 m1_len=0.1429
m1_time=0.3128 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2889
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8333

[Peace Synth Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Peace Synth Arp"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3323 b_semi=0.6458 b_lvl=0.2135 cut=0.4447 amp_a=0.0000
amp_d=0.3918 amp_s=0.0000 amp_r=0.2370 drift=0.1988 dl_mix=0.1761 rv_mix=0.1636 m1_len=0.1429
m1_time=0.3694 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3354
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7919

[Poltergeist Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Poltergeist Arp"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2550 b_lvl=0.2131 cut=0.4479 amp_a=0.0000 amp_d=0.2527
amp_s=0.0000 amp_r=0.2105 drift=0.3105 dl_mix=0.1806 rv_mix=0.1777 m1_len=0.1429 m1_time=0.3913
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3260 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8361

[Special Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Special Arp"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4185 b_lvl=0.2222 cut=0.3700 amp_a=0.0000 amp_d=0.3284
amp_s=0.0000 amp_r=0.1852 drift=0.2465 dl_mix=0.1646 rv_mix=0.2811 m1_len=0.1429 m1_time=0.3833
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3975 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7630

[Tiny Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tiny Arp"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3410 b_semi=0.7500 b_lvl=0.3933 cut=0.3960 amp_a=0.0000
amp_d=0.3599 amp_s=0.0000 amp_r=0.2001 drift=0.1570 dl_mix=0.2263 rv_mix=0.1559 m1_len=0.1429
m1_time=0.3658 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4105
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8254

[Dreamers Synth Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamers Synth Arp"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.2896 b_semi=0.7500 b_lvl=0.2800 cut=0.4603 amp_a=0.0000
amp_d=0.3917 amp_s=0.0000 amp_r=0.2428 drift=0.2345 dl_mix=0.2155 rv_mix=0.2125 m1_len=0.1429
m1_time=0.3755 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3419
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7643

[Tronic Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tronic Arp"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3181 b_semi=0.6458 b_lvl=0.2443 cut=0.4225 amp_a=0.0000
amp_d=0.3913 amp_s=0.0000 amp_r=0.1860 drift=0.2187 dl_mix=0.1859 rv_mix=0.1214 m1_len=0.1429
m1_time=0.3523 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4022
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8398

[Cubist Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cubist Arp"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.3989 b_semi=0.7500 b_lvl=0.2847 cut=0.4694 amp_a=0.0000
amp_d=0.2538 amp_s=0.0000 amp_r=0.2202 drift=0.1919 dl_mix=0.3172 rv_mix=0.1305 m1_len=0.1429
m1_time=0.3281 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3771
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8014

[Zombitronic Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Zombitronic Arp"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.2758 b_lvl=0.3018 cut=0.4437 amp_a=0.0000 amp_d=0.3615
amp_s=0.0000 amp_r=0.1595 drift=0.2779 dl_mix=0.1792 rv_mix=0.2045 m1_len=0.1429 m1_time=0.3472
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3320 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7629

[Machine Wriggle Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Machine Wriggle Arp"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4218 b_semi=0.6458 b_lvl=0.3337 cut=0.4706 amp_a=0.0000
amp_d=0.3624 amp_s=0.0000 amp_r=0.1915 drift=0.1663 dl_mix=0.1743 rv_mix=0.2370 m1_len=0.1429
m1_time=0.3900 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4261
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8188

[Nyan Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nyan Sequence"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.4406 b_semi=0.6458 b_lvl=0.3472 cut=0.4507 amp_a=0.0000
amp_d=0.3814 amp_s=0.0000 amp_r=0.2292 drift=0.3259 dl_mix=0.2324 rv_mix=0.2185 m1_len=0.1429
m1_time=0.3200 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3986
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8414

[Plankton Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Plankton Sequence"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.4133 b_semi=0.6458 b_lvl=0.2517 cut=0.4591 amp_a=0.0000
amp_d=0.3144 amp_s=0.0000 amp_r=0.1504 drift=0.3201 dl_mix=0.2159 rv_mix=0.2011 m1_len=0.1429
m1_time=0.3467 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2815
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7779

[Filter Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Filter Sequence"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.3459 b_lvl=0.3958 cut=0.3592 amp_a=0.0000 amp_d=0.3856
amp_s=0.0000 amp_r=0.1647 drift=0.3063 dl_mix=0.2725 rv_mix=0.2490 m1_len=0.1429 m1_time=0.3547
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3035 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7597

[Bass Machine Sequence]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bass Machine Sequence"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.4455 b_semi=0.6458 b_lvl=0.3109 cut=0.3650 amp_a=0.0000
amp_d=0.3622 amp_s=0.0000 amp_r=0.2033 drift=0.2957 dl_mix=0.1955 rv_mix=0.1678 m1_len=0.1429
m1_time=0.3341 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2839
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8466

[Devils Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Devils Piano"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1883 cut=0.7188 amp_a=0.0000
amp_d=0.5869 amp_s=0.3565 amp_r=0.3488 drift=0.2524 ch_mix=0.1529 rv_mix=0.2632

[Devils Piano Low]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Devils Piano Low"
type = prism
a_wave=0.2857 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1715 cut=0.6813 amp_a=0.0000
amp_d=0.6898 amp_s=0.3192 amp_r=0.3154 drift=0.3341 ch_mix=0.1681 rv_mix=0.2039

[Heavens Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Heavens Piano"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2840 cut=0.6051 amp_a=0.0000
amp_d=0.6138 amp_s=0.3515 amp_r=0.2756 drift=0.2457 ch_mix=0.0521 rv_mix=0.2623

[Real Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Real Piano"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.3334 cut=0.7114 amp_a=0.0000
amp_d=0.6594 amp_s=0.2388 amp_r=0.3253 drift=0.1603 ch_mix=0.1536 rv_mix=0.2477

[Broken Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Broken Piano"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1690 cut=0.7132 amp_a=0.0000
amp_d=0.6516 amp_s=0.3536 amp_r=0.3450 drift=0.3128 ch_mix=0.1252 rv_mix=0.2963

[Wannabe Piano]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Wannabe Piano"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2203 cut=0.6720 amp_a=0.0000
amp_d=0.6868 amp_s=0.3307 amp_r=0.2761 drift=0.3096 ch_mix=0.1918 rv_mix=0.2179

[Moonlight EP]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Moonlight EP"
type = prism
a_wave=0.2857 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2740 cut=0.6997 amp_a=0.0000
amp_d=0.6115 amp_s=0.2850 amp_r=0.3269 drift=0.2221 ch_mix=0.1616 rv_mix=0.1898

[Rhodes Dream]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rhodes Dream"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1879 cut=0.7488 amp_a=0.0000
amp_d=0.5097 amp_s=0.2780 amp_r=0.2554 drift=0.1809 ch_mix=0.1035 rv_mix=0.2658

[Hammond Drawbar]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hammond Drawbar"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.6962 sub=0.4217 cut=0.7155
amp_s=1.0000 amp_r=0.1870 drift=0.1521 ch_mix=0.3070 rv_mix=0.3222

[Hammond Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hammond Two"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.6017 sub=0.3223 cut=0.7457
amp_s=1.0000 amp_r=0.1382 drift=0.1740 ch_mix=0.3058 rv_mix=0.2586

[Dirty Organ]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dirty Organ"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.6840 sub=0.4134 cut=0.7051
amp_s=1.0000 amp_r=0.1544 drift=0.2386 ph_mix=0.3636 rv_mix=0.2619

[Cathedral Orgel]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cathedral Orgel"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.5245 sub=0.4253 cut=0.7993
amp_s=1.0000 amp_r=0.1869 drift=0.2814 ch_mix=0.2157 rv_mix=0.2639

[Church Organ]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Church Organ"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.6190 sub=0.3681 cut=0.8464
amp_s=1.0000 amp_r=0.1814 drift=0.1714 ch_mix=0.3406 rv_mix=0.2919

[Steampunk Organ]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Steampunk Organ"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.5827 sub=0.4657 cut=0.7948
amp_s=1.0000 amp_r=0.1852 drift=0.2220 ch_mix=0.2994 rv_mix=0.2492

[Accordiola]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Accordiola"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.6457 sub=0.4410 cut=0.7805
amp_s=1.0000 amp_r=0.1320 drift=0.1994 ch_mix=0.2930 rv_mix=0.3604

[Clav]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Clav"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.3044 cut=0.6959 amp_a=0.0000
amp_d=0.5827 amp_s=0.3698 amp_r=0.3070 drift=0.2457 ch_mix=0.0226 rv_mix=0.2252

[Harp of Illusion]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Harp of Illusion"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.3247 cut=0.7398 amp_a=0.0000
amp_d=0.6775 amp_s=0.3011 amp_r=0.2935 drift=0.2399 ch_mix=0.0608 rv_mix=0.2624

[Church Bell Toll]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Church Bell Toll"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.8958 b_lvl=0.1198 mode=0.4000 amt=0.3464
cut=0.7864 amp_a=0.0000 amp_d=0.6256 amp_s=0.0000 amp_r=0.5261 drift=0.1794 rv_mix=0.3624

[Dance Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.8958 b_lvl=0.2431 mode=0.4000 amt=0.4702
cut=0.8398 amp_a=0.0000 amp_d=0.7438 amp_s=0.0000 amp_r=0.5621 drift=0.2500 rv_mix=0.3687

[Bells From Distance]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bells From Distance"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.8958 b_lvl=0.1425 mode=0.4000 amt=0.5093
cut=0.8506 amp_a=0.0000 amp_d=0.7014 amp_s=0.0000 amp_r=0.5364 drift=0.2486 rv_mix=0.4516

[Fairy Bells]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Fairy Bells"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=1.0000 b_lvl=0.1161 mode=0.4000 amt=0.5362
cut=0.8997 amp_a=0.0000 amp_d=0.6094 amp_s=0.0000 amp_r=0.5722 drift=0.2801 rv_mix=0.3143

[Ice Bells]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ice Bells"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.8958 b_lvl=0.2026 mode=0.4000 amt=0.4996
cut=0.8077 amp_a=0.0000 amp_d=0.6091 amp_s=0.0000 amp_r=0.5851 drift=0.2897 rv_mix=0.3153

[Gong Hit]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gong Hit"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.8958 b_lvl=0.2481 mode=0.4000 amt=0.4195
cut=0.8340 amp_a=0.0000 amp_d=0.6829 amp_s=0.0000 amp_r=0.5917 drift=0.1973 rv_mix=0.4090

[Crystal Sphere]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Crystal Sphere"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4481 b_semi=0.6458 b_lvl=0.4111 cut=0.5908 amp_a=0.4189
amp_r=0.5561 drift=0.2124 ch_mix=0.2022 rv_mix=0.3746 rv_size=0.7563

[Labyrinth Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Labyrinth Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=1.0000 b_lvl=0.1590 mode=0.4000 amt=0.5013
cut=0.8251 amp_a=0.0000 amp_d=0.6713 amp_s=0.0000 amp_r=0.6494 drift=0.2574 rv_mix=0.3502

[String Orkestro]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "String Orkestro"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3554 cut=0.5669 amp_a=0.2965 amp_r=0.4099 l1_rate=0.5099
drift=0.3172 ch_mix=0.3374 rv_mix=0.3824 x_l1pit=0.5040

[Symphonic Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Symphonic Strings"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4323 cut=0.6172 amp_a=0.2811 amp_r=0.4238 l1_rate=0.5406
drift=0.3043 ch_mix=0.2758 rv_mix=0.4242 x_l1pit=0.5040

[Lazy String]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Lazy String"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4396 cut=0.6806 amp_a=0.2529 amp_r=0.4305 l1_rate=0.5081
drift=0.1631 ch_mix=0.3612 rv_mix=0.3047 x_l1pit=0.5040

[Dramatic Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dramatic Strings"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4413 cut=0.6184 amp_a=0.2693 amp_r=0.4127 l1_rate=0.5354
drift=0.3366 ch_mix=0.2038 rv_mix=0.3394 x_l1pit=0.5040

[Basson Reed]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Basson Reed"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3959 cut=0.5751 amp_a=0.2191 amp_r=0.3516 l1_rate=0.4811
drift=0.3354 ch_mix=0.3749 rv_mix=0.3459 x_l1pit=0.5040

[Flutes Breath]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Flutes Breath"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3868 cut=0.6006 amp_a=0.1823 amp_r=0.4432 l1_rate=0.4739
drift=0.2662 ch_mix=0.2568 rv_mix=0.3375 x_l1pit=0.5040

[Simple Harmonica]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Simple Harmonica"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4039 cut=0.5749 amp_a=0.1933 amp_r=0.3754 l1_rate=0.4699
drift=0.3399 ch_mix=0.2551 rv_mix=0.4102 x_l1pit=0.5040

[Train Horn Mess]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Train Horn Mess"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3475 cut=0.5945 amp_a=0.2333 amp_r=0.3585 l1_rate=0.5427
drift=0.1509 ch_mix=0.2817 rv_mix=0.4243 x_l1pit=0.5040

[Stab Laser Sword]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Laser Sword"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3009 b_lvl=0.2064 cut=0.4859 amp_a=0.0000 amp_d=0.3340
amp_s=0.1096 amp_r=0.2352 drift=0.3476 dl_mix=0.1528 rv_mix=0.2783 m1_len=0.1429 m1_time=0.3140
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3301 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8350

[Stab Fireworks]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Fireworks"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3391 b_semi=0.6458 b_lvl=0.2400 cut=0.4298 amp_a=0.0000
amp_d=0.3403 amp_s=0.0413 amp_r=0.2009 drift=0.3151 dl_mix=0.1503 rv_mix=0.2348 m1_len=0.1429
m1_time=0.3693 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3972
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8410

[Stab Dark Noise]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Dark Noise"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.2909 b_semi=0.7500 b_lvl=0.3915 cut=0.4352 amp_a=0.0000
amp_d=0.4465 amp_s=0.0836 amp_r=0.2351 drift=0.3358 dl_mix=0.1666 rv_mix=0.2997 m1_len=0.1429
m1_time=0.3128 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4497
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8352

[Stab Dinosaur Walk]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Dinosaur Walk"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.2582 b_semi=0.7500 b_lvl=0.3165 cut=0.4803 amp_a=0.0000
amp_d=0.3352 amp_s=0.1708 amp_r=0.1982 drift=0.2779 dl_mix=0.1961 rv_mix=0.2515 m1_len=0.1429
m1_time=0.3960 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2757
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8043

[Stab Unlocked]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Unlocked"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3308 b_semi=0.7500 b_lvl=0.3736 cut=0.4079 amp_a=0.0000
amp_d=0.4078 amp_s=0.0656 amp_r=0.2395 drift=0.3041 dl_mix=0.1991 rv_mix=0.2902 m1_len=0.1429
m1_time=0.3907 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3582
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8261

[Stab Broken TV]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Broken TV"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4344 b_semi=0.6458 b_lvl=0.4198 cut=0.4841 amp_a=0.0000
amp_d=0.3714 amp_s=0.1888 amp_r=0.2094 drift=0.2598 dl_mix=0.1781 rv_mix=0.1867 m1_len=0.1429
m1_time=0.3809 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3050
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7986

[Stab Buggy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Buggy"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3090 b_semi=0.7500 b_lvl=0.4221 cut=0.4284 amp_a=0.0000
amp_d=0.3121 amp_s=0.1916 amp_r=0.2214 drift=0.2714 dl_mix=0.1613 rv_mix=0.2181 m1_len=0.1429
m1_time=0.3469 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3244
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7689

[Stab Eye]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Eye"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3811 b_lvl=0.4062 cut=0.3652 amp_a=0.0000 amp_d=0.4299
amp_s=0.1774 amp_r=0.2357 drift=0.2715 dl_mix=0.1734 rv_mix=0.2932 m1_len=0.1429 m1_time=0.3111
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3409 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8374

[Kick Basic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Basic"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.6771 drive=0.4408 amp_a=0.0000 amp_d=0.3251
amp_s=0.0000 amp_r=0.1500 drift=0.2183 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2251
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8189

[Kick Building Site]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Building Site"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.5344 drive=0.3461 amp_a=0.0000 amp_d=0.4046
amp_s=0.0000 amp_r=0.1500 drift=0.1708 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2732
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8574

[Kick Nu Style]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Nu Style"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.6188 drive=0.2823 amp_a=0.0000 amp_d=0.3519
amp_s=0.0000 amp_r=0.1500 drift=0.1513 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2983
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8893

[Kick 808 Long]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick 808 Long"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.5836 drive=0.2416 amp_a=0.0000 amp_d=0.3797
amp_s=0.0000 amp_r=0.1500 drift=0.2860 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2103
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8477

[Kick Trance]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Trance"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.6191 drive=0.3404 amp_a=0.0000 amp_d=0.3607
amp_s=0.0000 amp_r=0.1500 drift=0.3117 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2581
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8410

[Kick Psy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Psy"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.5598 drive=0.2752 amp_a=0.0000 amp_d=0.3804
amp_s=0.0000 amp_r=0.1500 drift=0.1991 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2700
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8305

[Hardcore Kick]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hardcore Kick"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.5136 drive=0.4706 amp_a=0.0000 amp_d=0.3464
amp_s=0.0000 amp_r=0.1500 drift=0.3253 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2228
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8751

[Kick Machine]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Kick Machine"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.6450 drive=0.3472 amp_a=0.0000 amp_d=0.3778
amp_s=0.0000 amp_r=0.1500 drift=0.1581 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2351
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8794

[Hihat Closed]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hihat Closed"
type = prism
a_wave=0.4286 a_lvl=0.1000 sub=0.0000 noise=0.7782 noise_c=0.1000 ftype=0.7500 cut=0.7356
amp_a=0.0000 amp_d=0.1822 amp_s=0.0000 amp_r=0.1000 drift=0.1776 out=0.8500 rv_mix=0.0584

[Hihat Open]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hihat Open"
type = prism
a_wave=0.2857 a_lvl=0.1000 sub=0.0000 noise=0.8474 noise_c=0.1000 ftype=0.7500 cut=0.7384
amp_a=0.0000 amp_d=0.2277 amp_s=0.0000 amp_r=0.1000 drift=0.2080 out=0.8500 rv_mix=0.1196

[Perc Metal]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Perc Metal"
type = prism
a_wave=0.2857 a_lvl=0.1000 sub=0.0000 noise=0.8925 noise_c=0.1000 ftype=0.7500 cut=0.7902
amp_a=0.0000 amp_d=0.1509 amp_s=0.0000 amp_r=0.1000 drift=0.1653 out=0.8500 rv_mix=0.0593

[Perc Snap]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Perc Snap"
type = prism
a_wave=0.2857 a_lvl=0.1000 sub=0.0000 noise=0.8869 noise_c=0.1000 ftype=0.7500 cut=0.8176
amp_a=0.0000 amp_d=0.1789 amp_s=0.0000 amp_r=0.1000 drift=0.2075 out=0.8500 rv_mix=0.1345

[Snare Thin]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Snare Thin"
type = prism
a_wave=0.5714 a_lvl=0.1000 sub=0.0000 noise=0.8316 noise_c=0.1000 ftype=0.7500 cut=0.7414
amp_a=0.0000 amp_d=0.2180 amp_s=0.0000 amp_r=0.1000 drift=0.1945 out=0.8500 rv_mix=0.1011

[Clap Classic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Clap Classic"
type = prism
a_wave=0.4286 a_lvl=0.1000 sub=0.0000 noise=0.8555 noise_c=0.1000 ftype=0.7500 cut=0.7196
amp_a=0.0000 amp_d=0.2338 amp_s=0.0000 amp_r=0.1000 drift=0.2552 out=0.8500 rv_mix=0.1145

[Moon Drum]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Moon Drum"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.6359 drive=0.3351 amp_a=0.0000 amp_d=0.3713
amp_s=0.0000 amp_r=0.1500 drift=0.2037 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2263
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8793

[Helicopter]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Helicopter"
type = prism
a_wave=0.2857 noise=0.3837 cut=0.6098 res=0.5196 amp_a=0.1752 amp_r=0.4551 l1_rate=0.4591
drift=0.1705 ph_mix=0.5355 rv_mix=0.4835 x_l1cut=0.7460

[Motor Going Up]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Motor Going Up"
type = prism
a_wave=0.4286 noise=0.2999 cut=0.4084 res=0.3003 amp_a=0.2102 amp_r=0.4826 l1_rate=0.4074
drift=0.3286 ph_mix=0.3810 rv_mix=0.3987 m1_len=0.0000 m1_time=0.6888 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=0.0000 m1_x1=1.0000 m1_y1=1.0000 x_l1cut=0.7019 x_m1pit=0.7500

[Motor Going Down]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Motor Going Down"
type = prism
a_wave=0.5714 noise=0.3031 cut=0.6643 res=0.5181 amp_a=0.2604 amp_r=0.4208 l1_rate=0.5400
drift=0.1920 ph_mix=0.5896 rv_mix=0.5203 m1_len=0.0000 m1_time=0.7873 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=1.0000 m1_y1=0.0000 x_l1cut=0.7041 x_m1pit=0.7500

[Rain Drops]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rain Drops"
type = prism
a_wave=0.4286 noise=0.4847 cut=0.6015 res=0.4061 amp_a=0.1557 amp_r=0.4293 l1_rate=0.4796
drift=0.1886 ph_mix=0.3361 rv_mix=0.4039 m1_len=0.0000 m1_time=0.7095 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=1.0000 m1_y1=0.0000 x_l1cut=0.8191 x_m1pit=0.7500

[Broken TV FX]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Broken TV FX"
type = prism
a_wave=0.2857 noise=0.2473 cut=0.4078 res=0.5413 amp_a=0.2790 amp_r=0.5679 l1_rate=0.4740
drift=0.2583 ph_mix=0.4272 rv_mix=0.4846 x_l1cut=0.7244

[Rise of Terror]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rise of Terror"
type = prism
a_wave=0.5714 noise=0.4920 cut=0.6128 res=0.3549 amp_a=0.1274 amp_r=0.5425 l1_rate=0.4207
drift=0.1622 ph_mix=0.4734 rv_mix=0.3770 m1_len=0.0000 m1_time=0.6490 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=0.0000 m1_x1=1.0000 m1_y1=1.0000 x_l1cut=0.7715 x_m1pit=0.7500

[Drop FX]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Drop FX"
type = prism
a_wave=0.2857 noise=0.2460 cut=0.5050 res=0.5441 amp_a=0.1121 amp_r=0.5640 l1_rate=0.2404
drift=0.2554 ph_mix=0.4435 rv_mix=0.3661 m1_len=0.0000 m1_time=0.7752 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=1.0000 m1_y1=0.0000 x_l1cut=0.7363 x_m1pit=0.7500

[Power Up]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Power Up"
type = prism
a_wave=0.4286 noise=0.3904 cut=0.5867 res=0.5345 amp_a=0.2058 amp_r=0.4980 l1_rate=0.5138
drift=0.2095 ph_mix=0.5041 rv_mix=0.5207 m1_len=0.0000 m1_time=0.6455 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=0.0000 m1_x1=1.0000 m1_y1=1.0000 x_l1cut=0.8168 x_m1pit=0.7500

[Blue Screen]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Blue Screen"
type = prism
a_wave=0.5714 noise=0.4589 cut=0.6630 res=0.3917 amp_a=0.1331 amp_r=0.5324 l1_rate=0.3117
drift=0.2004 ph_mix=0.5974 rv_mix=0.5005 x_l1cut=0.7524

[Haunted Place]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Haunted Place"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3963 b_semi=0.7500 b_lvl=0.2515 cut=0.6994 amp_a=0.3782
amp_r=0.5186 drift=0.1881 ch_mix=0.2474 rv_mix=0.3983 rv_size=0.8408

[Ice Rain]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ice Rain"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4574 b_semi=0.6458 b_lvl=0.3283 cut=0.5680 amp_a=0.4277
amp_r=0.5083 drift=0.1540 ch_mix=0.1816 rv_mix=0.4759 rv_size=0.8442

[Tessaric Texture]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tessaric Texture"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.4809 b_lvl=0.2021 cut=0.5860 amp_a=0.3666 amp_r=0.5748
drift=0.2826 ch_mix=0.3991 rv_mix=0.4464 rv_size=0.7060

[Magic Swamp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Magic Swamp"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4097 b_lvl=0.2427 cut=0.6477 amp_a=0.3962 amp_r=0.4876
drift=0.2646 ch_mix=0.1774 rv_mix=0.5207 rv_size=0.7242

[Steam Starship]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Steam Starship"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4579 b_semi=0.6458 b_lvl=0.4359 cut=0.6442 amp_a=0.4170
amp_r=0.5069 drift=0.2944 ch_mix=0.3852 rv_mix=0.4341 rv_size=0.8569

[Snake Stop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Snake Stop"
type = prism
a_wave=0.4286 noise=0.2081 cut=0.4686 res=0.5858 amp_a=0.1702 amp_r=0.5282 l1_rate=0.5613
drift=0.1758 ph_mix=0.3362 rv_mix=0.4930 m1_len=0.0000 m1_time=0.6417 m1_loop=0.0000
m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=1.0000 m1_y1=0.0000 x_l1cut=0.7944 x_m1pit=0.7500

[Space Distortion]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Space Distortion"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.5466 b_semi=0.6458 b_lvl=0.3318 cut=0.5674 amp_a=0.4412
amp_r=0.4705 drift=0.1903 ch_mix=0.2443 rv_mix=0.5320 rv_size=0.7895

[Atlantis Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Atlantis Pad"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.4369 b_semi=0.7500 b_lvl=0.2766 cut=0.5811 amp_a=0.3707
amp_r=0.4769 drift=0.2220 ch_mix=0.3405 rv_mix=0.4068 rv_size=0.8072

[Supersaw Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Supersaw Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5010 b_lvl=0.2352 cut=0.6894 amp_a=0.4795 amp_r=0.4388
drift=0.3482 ch_mix=0.3812 rv_mix=0.3643 rv_size=0.7156

[Trance Pad Wash]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Trance Pad Wash"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3560 b_semi=0.7500 b_lvl=0.2548 cut=0.5067 amp_a=0.4810
amp_r=0.5908 drift=0.1861 ch_mix=0.2102 rv_mix=0.5240 rv_size=0.7030

[Starlight Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Starlight Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4990 b_lvl=0.2777 cut=0.6119 amp_a=0.3591 amp_r=0.4992
drift=0.2333 ch_mix=0.3587 rv_mix=0.4626 rv_size=0.7049

[Aquarius Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Aquarius Pad"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.3540 b_lvl=0.2510 cut=0.6471 amp_a=0.4211 amp_r=0.5951
drift=0.1792 ch_mix=0.1569 rv_mix=0.4186 rv_size=0.8912

[Sunroom Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sunroom Pad"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.5372 b_semi=0.6458 b_lvl=0.4167 cut=0.7038 amp_a=0.4400
amp_r=0.4453 drift=0.3248 ch_mix=0.3457 rv_mix=0.5271 rv_size=0.8382

[Sherpad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sherpad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4425 b_semi=0.7500 b_lvl=0.3608 cut=0.6086 amp_a=0.3178
amp_r=0.4430 drift=0.3297 ch_mix=0.3498 rv_mix=0.4623 rv_size=0.7402

[Oblivion Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Oblivion Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3662 b_lvl=0.2366 cut=0.5196 amp_a=0.3771 amp_r=0.4464
drift=0.2531 ch_mix=0.2167 rv_mix=0.4879 rv_size=0.8450

[Dreamland Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dreamland Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4437 b_lvl=0.2281 cut=0.7195 amp_a=0.4125 amp_r=0.5299
drift=0.2627 ch_mix=0.3968 rv_mix=0.5222 rv_size=0.8255

[Gotham Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gotham Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4635 b_semi=0.7500 b_lvl=0.3212 cut=0.5619 amp_a=0.3785
amp_r=0.5301 drift=0.2290 ch_mix=0.1608 rv_mix=0.3818 rv_size=0.7931

[Amber Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Amber Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.5225 b_semi=0.6458 b_lvl=0.2554 cut=0.6629 amp_a=0.3649
amp_r=0.5628 drift=0.3006 ch_mix=0.3072 rv_mix=0.5450 rv_size=0.7488

[Mirage Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Mirage Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4237 b_lvl=0.2118 cut=0.6254 amp_a=0.4538 amp_r=0.5888
drift=0.2882 ch_mix=0.3178 rv_mix=0.5247 rv_size=0.8282

[Equinox Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Equinox Pad"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3791 b_semi=0.6458 b_lvl=0.2443 cut=0.7151 amp_a=0.4023
amp_r=0.5506 drift=0.2740 ch_mix=0.3834 rv_mix=0.3775 rv_size=0.7946

[Voice of Mist]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Voice of Mist"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3428 ftype=0.5000 cut=0.6195 res=0.4167 amp_a=0.3980
amp_r=0.4458 drift=0.1689 out=0.8036 ch_mix=0.4978 rv_mix=0.4142

[Moving Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Moving Choir"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4034 ftype=0.5000 cut=0.5954 res=0.5023 amp_a=0.2628
amp_r=0.4265 drift=0.2034 out=0.8405 ch_mix=0.3518 rv_mix=0.3742

[Old Vox]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Old Vox"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3135 ftype=0.5000 cut=0.5733 res=0.5253 amp_a=0.3498
amp_r=0.5227 drift=0.2809 out=0.8375 ch_mix=0.3434 rv_mix=0.4291

[Ahh Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ahh Choir"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3618 ftype=0.5000 cut=0.6089 res=0.3953 amp_a=0.3272
amp_r=0.4308 drift=0.2798 out=0.8035 ch_mix=0.3070 rv_mix=0.3682

[Chorus Ensemble]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chorus Ensemble"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3920 ftype=0.5000 cut=0.6484 res=0.3694 amp_a=0.3702
amp_r=0.5237 drift=0.3317 out=0.8825 ch_mix=0.3231 rv_mix=0.3874

[Pluck Dravo Style]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Dravo Style"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2908 b_semi=0.7500 b_lvl=0.2405 cut=0.4843 amp_a=0.0000
amp_d=0.3156 amp_s=0.0000 amp_r=0.2251 drift=0.2759 dl_mix=0.2609 rv_mix=0.2872 m1_len=0.1429
m1_time=0.3446 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2517
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7787

[Pluck Rhodes]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Rhodes"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1748 cut=0.6400 amp_a=0.0000
amp_d=0.6603 amp_s=0.2224 amp_r=0.3486 drift=0.2364 ch_mix=0.0333 rv_mix=0.1585

[Pluck Piano E]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Piano E"
type = prism
a_wave=0.2857 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1811 cut=0.5849 amp_a=0.0000
amp_d=0.5881 amp_s=0.3278 amp_r=0.2651 drift=0.3464 ch_mix=0.0619 rv_mix=0.2780

[Pluck Tropical]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Tropical"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.2581 b_semi=0.7500 b_lvl=0.3172 cut=0.4529 amp_a=0.0000
amp_d=0.3279 amp_s=0.0000 amp_r=0.1893 drift=0.2719 dl_mix=0.1654 rv_mix=0.2662 m1_len=0.1429
m1_time=0.3865 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3435
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7910

[Pluck Strobe]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Strobe"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3005 b_semi=0.7500 b_lvl=0.2612 cut=0.4095 amp_a=0.0000
amp_d=0.3407 amp_s=0.0000 amp_r=0.1705 drift=0.2331 dl_mix=0.1633 rv_mix=0.1248 m1_len=0.1429
m1_time=0.3197 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3087
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7778

[Pluck Vocal]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Vocal"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3875 b_semi=0.6458 b_lvl=0.4429 cut=0.4661 amp_a=0.0000
amp_d=0.3573 amp_s=0.0000 amp_r=0.1738 drift=0.1568 dl_mix=0.2748 rv_mix=0.2236 m1_len=0.1429
m1_time=0.3385 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4314
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7863

[Pluck Metallic]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Metallic"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.2784 b_semi=0.7500 b_lvl=0.2404 cut=0.4971 amp_a=0.0000
amp_d=0.3589 amp_s=0.0000 amp_r=0.2061 drift=0.1840 dl_mix=0.3113 rv_mix=0.1781 m1_len=0.1429
m1_time=0.3756 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4074
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8225

[Pluck Detuned]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Detuned"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.3431 b_semi=0.7500 b_lvl=0.3728 cut=0.3880 amp_a=0.0000
amp_d=0.2934 amp_s=0.0000 amp_r=0.2239 drift=0.2708 dl_mix=0.2349 rv_mix=0.1751 m1_len=0.1429
m1_time=0.3289 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3754
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7829

[Pluck Warm]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Warm"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.3742 b_semi=0.7500 b_lvl=0.4325 cut=0.4286 amp_a=0.0000
amp_d=0.2886 amp_s=0.0000 amp_r=0.1844 drift=0.2170 dl_mix=0.2377 rv_mix=0.2335 m1_len=0.1429
m1_time=0.3103 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4066
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7682

[Pluck Sweet]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Sweet"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3041 b_lvl=0.2792 cut=0.4195 amp_a=0.0000 amp_d=0.3204
amp_s=0.0000 amp_r=0.2069 drift=0.2594 dl_mix=0.2930 rv_mix=0.2549 m1_len=0.1429 m1_time=0.3172
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2874 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8052

[Pluck Heaven]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Heaven"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.4152 b_semi=0.7500 b_lvl=0.2484 cut=0.4165 amp_a=0.0000
amp_d=0.3811 amp_s=0.0000 amp_r=0.2332 drift=0.2638 dl_mix=0.1580 rv_mix=0.2984 m1_len=0.1429
m1_time=0.3846 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3375
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7881

[Pluck Neutron]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Neutron"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.2902 b_lvl=0.3055 cut=0.4536 amp_a=0.0000 amp_d=0.3638
amp_s=0.0000 amp_r=0.2420 drift=0.3127 dl_mix=0.2050 rv_mix=0.1949 m1_len=0.1429 m1_time=0.3662
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2551 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7919

[Pluck Space]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Space"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.3417 b_lvl=0.2755 cut=0.3851 amp_a=0.0000 amp_d=0.3815
amp_s=0.0000 amp_r=0.1885 drift=0.3406 dl_mix=0.2650 rv_mix=0.1328 m1_len=0.1429 m1_time=0.3184
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3785 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7874

[Strum Chord Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Strum Chord Pluck"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.3102 b_lvl=0.2966 cut=0.4926 amp_a=0.0000 amp_d=0.3854
amp_s=0.0000 amp_r=0.2353 drift=0.2088 dl_mix=0.2018 rv_mix=0.2763 m1_len=0.1429 m1_time=0.3698
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4241 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8229

[Supersaw Lead Two]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Supersaw Lead Two"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3657 b_wave=0.2857 b_lvl=0.4915 cut=0.7792 res=0.2976
amp_a=0.0000 amp_r=0.2160 drift=0.1563 dl_mix=0.2421 rv_mix=0.1858

[Hoover Lead Harmor]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hoover Lead Harmor"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4017 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3340 cut=0.8342
res=0.3448 amp_a=0.0000 amp_r=0.2714 glide=0.2000 drift=0.2051 dl_mix=0.2120 rv_mix=0.1830

[Dubstep Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dubstep Lead"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.4533 b_wave=0.2857 b_lvl=0.2845 cut=0.7139 res=0.1553
amp_a=0.0000 amp_r=0.3164 drift=0.3075 dl_mix=0.2170 rv_mix=0.2670

[Future Bass Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Future Bass Lead"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.1767 b_lvl=0.2864 sub=0.4309 cut=0.4111 res=0.2874
drive=0.2536 amp_r=0.1291 drift=0.2337 rv_mix=0.0142

[Wah Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Wah Lead"
type = prism
a_wave=0.5714 a_uni=0.3333 a_det=0.4578 b_wave=0.2857 b_lvl=0.3817 cut=0.6791 res=0.1508
amp_a=0.0000 amp_r=0.2885 glide=0.1000 drift=0.2842 dl_mix=0.1679 rv_mix=0.1909

[Brass Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brass Lead"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3541 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3963 cut=0.8111
res=0.1830 amp_a=0.0000 amp_r=0.2934 glide=0.2000 drift=0.2472 dl_mix=0.2241 rv_mix=0.2133

[Gamer Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gamer Lead"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4583 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3905 cut=0.7279
res=0.1914 amp_a=0.0000 amp_r=0.2967 glide=0.2000 drift=0.2993 dl_mix=0.1826 rv_mix=0.2632

[Arcade Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Arcade Lead"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3566 b_wave=0.2857 b_lvl=0.4312 cut=0.8269 res=0.3406
amp_a=0.0000 amp_r=0.2258 glide=0.1000 drift=0.3377 dl_mix=0.1963 rv_mix=0.1986

[Robot Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Robot Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3635 b_wave=0.5714 b_semi=0.7500 b_lvl=0.3820 cut=0.6252
res=0.2703 amp_a=0.0000 amp_r=0.2115 glide=0.2000 drift=0.3474 dl_mix=0.2580 rv_mix=0.2537

[Waspinator Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Waspinator Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4098 b_wave=0.2857 b_semi=0.7500 b_lvl=0.3546 cut=0.6275
res=0.2821 amp_a=0.0000 amp_r=0.2459 glide=0.2000 drift=0.3466 dl_mix=0.1863 rv_mix=0.2737

[Monolith Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Monolith Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3954 b_wave=0.2857 b_lvl=0.4559 cut=0.8101 res=0.2321
amp_a=0.0000 amp_r=0.3017 drift=0.2613 dl_mix=0.2491 rv_mix=0.2286

[Classic Rave Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Classic Rave Stab"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4269 b_lvl=0.3953 cut=0.4837 amp_a=0.0000 amp_d=0.4331
amp_s=0.1031 amp_r=0.2451 drift=0.2826 dl_mix=0.1643 rv_mix=0.1505 m1_len=0.1429 m1_time=0.3969
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3198 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7979

[Viking Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Viking Stab"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2546 b_semi=0.6458 b_lvl=0.4217 cut=0.3710 amp_a=0.0000
amp_d=0.4431 amp_s=0.1099 amp_r=0.2377 drift=0.2329 dl_mix=0.1942 rv_mix=0.1551 m1_len=0.1429
m1_time=0.3007 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3031
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7980

[Shorty Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Shorty Stab"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.2524 b_semi=0.7500 b_lvl=0.2060 cut=0.4497 amp_a=0.0000
amp_d=0.3481 amp_s=0.1808 amp_r=0.2009 drift=0.3418 dl_mix=0.1957 rv_mix=0.2464 m1_len=0.1429
m1_time=0.3312 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3831
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8183

[Ploc Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ploc Stab"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3059 b_semi=0.6458 b_lvl=0.4255 cut=0.4085 amp_a=0.0000
amp_d=0.4133 amp_s=0.1237 amp_r=0.1790 drift=0.3414 dl_mix=0.1739 rv_mix=0.2848 m1_len=0.1429
m1_time=0.3634 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2700
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7564

[Stab Fall]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stab Fall"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3901 b_semi=0.7500 b_lvl=0.4185 cut=0.4988 amp_a=0.0000
amp_d=0.4460 amp_s=0.1644 amp_r=0.1802 drift=0.2423 dl_mix=0.1728 rv_mix=0.1753 m1_len=0.1429
m1_time=0.3093 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3566
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8117

[Growler Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Growler Synth"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4481 b_wave=0.5714 b_lvl=0.3316 cut=0.6967 res=0.3107
amp_a=0.0000 amp_r=0.2597 drift=0.1830 dl_mix=0.1596 rv_mix=0.1864

[Grunge Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Grunge Synth"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3507 b_wave=0.5714 b_semi=0.7500 b_lvl=0.3742 cut=0.6526
res=0.2974 amp_a=0.0000 amp_r=0.3199 glide=0.2000 drift=0.2793 dl_mix=0.2439 rv_mix=0.1847

[Filthy Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Filthy Synth"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3349 b_wave=0.5714 b_lvl=0.4378 cut=0.7683 res=0.1729
amp_a=0.0000 amp_r=0.2390 glide=0.1000 drift=0.2089 dl_mix=0.1375 rv_mix=0.1708

[Rachel Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rachel Synth"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4442 b_wave=0.5714 b_lvl=0.3848 cut=0.7813 res=0.1904
amp_a=0.0000 amp_r=0.2466 drift=0.2954 dl_mix=0.2206 rv_mix=0.2095

[Samsara Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Samsara Synth"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4622 b_wave=0.2857 b_lvl=0.2885 cut=0.6766 res=0.2998
amp_a=0.0000 amp_r=0.2550 glide=0.1000 drift=0.2947 dl_mix=0.2015 rv_mix=0.1909

[Tranquility Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tranquility Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3799 b_semi=0.6458 b_lvl=0.2607 cut=0.5969 amp_a=0.3405
amp_r=0.5512 drift=0.2999 ch_mix=0.2739 rv_mix=0.4829 rv_size=0.8178

[Butterfly Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Butterfly Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4435 b_lvl=0.3707 cut=0.5776 amp_a=0.3173 amp_r=0.4265
drift=0.2183 ch_mix=0.2405 rv_mix=0.4879 rv_size=0.7433

[Space Dust Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Space Dust Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4707 b_semi=0.7500 b_lvl=0.4298 cut=0.5560 amp_a=0.4635
amp_r=0.4537 drift=0.3330 ch_mix=0.3073 rv_mix=0.4112 rv_size=0.8760

[8th Note Chords]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "8th Note Chords"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3698 b_semi=0.6458 b_lvl=0.2217 cut=0.6335 amp_a=0.3486
amp_r=0.5629 drift=0.1769 ch_mix=0.2181 rv_mix=0.3942 rv_size=0.7378

[Ridge Groove]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ridge Groove"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3894 b_lvl=0.2031 cut=0.7131 amp_a=0.4428 amp_r=0.4915
drift=0.2567 ch_mix=0.3667 rv_mix=0.4981 rv_size=0.7520

[Intro Sapphire]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Sapphire"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4021 b_lvl=0.4375 cut=0.7072 amp_a=0.4225 amp_r=0.4371
drift=0.2228 ch_mix=0.3764 rv_mix=0.5167 rv_size=0.7817

[Intro Quartz]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Quartz"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3773 b_semi=0.7500 b_lvl=0.2853 cut=0.6483 amp_a=0.3582
amp_r=0.5731 drift=0.2875 ch_mix=0.2029 rv_mix=0.3577 rv_size=0.7365

[Intro Jade]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Jade"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4702 b_semi=0.6458 b_lvl=0.4332 cut=0.6136 amp_a=0.3056
amp_r=0.5312 drift=0.1936 ch_mix=0.2517 rv_mix=0.3588 rv_size=0.8955

[Intro Gold Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Gold Pluck"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.3008 b_lvl=0.3202 cut=0.4435 amp_a=0.0000 amp_d=0.3221
amp_s=0.0000 amp_r=0.1590 drift=0.2997 dl_mix=0.2820 rv_mix=0.1802 m1_len=0.1429 m1_time=0.3773
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2941 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7964

[Intro Friendly Drip]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Friendly Drip"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.5354 b_lvl=0.3142 cut=0.5082 amp_a=0.4858 amp_r=0.4650
drift=0.3485 ch_mix=0.2302 rv_mix=0.4725 rv_size=0.8546

[Intro Smoothy]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Smoothy"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.4038 b_lvl=0.4328 cut=0.7098 amp_a=0.4506 amp_r=0.5866
drift=0.2256 ch_mix=0.2446 rv_mix=0.4431 rv_size=0.7150

[Intro Water]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Water"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.4331 b_semi=0.7500 b_lvl=0.3754 cut=0.5658 amp_a=0.4624
amp_r=0.5181 drift=0.1972 ch_mix=0.3796 rv_mix=0.4630 rv_size=0.7782

[Intro Freakenstein]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Intro Freakenstein"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.4991 b_semi=0.6458 b_lvl=0.2174 cut=0.6905 amp_a=0.4590
amp_r=0.4613 drift=0.1889 ch_mix=0.2837 rv_mix=0.4740 rv_size=0.7585

[Pad of Many 31 EDO]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pad of Many 31 EDO"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4679 b_semi=0.6458 b_lvl=0.3661 cut=0.5892 amp_a=0.4806
amp_r=0.4538 drift=0.2455 scale=0.2667 ch_mix=0.1856 rv_mix=0.4579 rv_size=0.7426

[Bell 22 Shruti]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bell 22 Shruti"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2093 mode=0.4000 amt=0.4894
cut=0.8800 amp_a=0.0000 amp_d=0.6620 amp_s=0.0000 amp_r=0.5238 drift=0.1853 scale=0.1333
rv_mix=0.3902

[Pluck Just Intonation]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Just Intonation"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2786 b_lvl=0.2149 cut=0.4769 amp_a=0.0000 amp_d=0.2816
amp_s=0.0000 amp_r=0.1520 drift=0.2961 scale=0.4667 dl_mix=0.2636 rv_mix=0.2755 m1_len=0.1429
m1_time=0.3317 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3895
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8277

[Pelog Dreamers]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pelog Dreamers"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4969 b_semi=0.7500 b_lvl=0.4067 cut=0.5788 amp_a=0.4712
amp_r=0.5665 drift=0.1949 scale=0.8000 ch_mix=0.1710 rv_mix=0.5328 rv_size=0.8991

[Hyper Glitch Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hyper Glitch Lead"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4280 b_wave=0.5714 b_semi=0.6458 b_lvl=0.4865 cut=0.7560
res=0.1582 amp_a=0.0000 amp_r=0.2859 drift=0.1858 dl_mix=0.1226 rv_mix=0.2105

[Pixel Pop Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pixel Pop Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4374 b_wave=0.2857 b_semi=0.6458 b_lvl=0.3071 cut=0.7216
res=0.3029 amp_a=0.0000 amp_r=0.2613 drift=0.2035 dl_mix=0.2684 rv_mix=0.2616

[Bubble Pluck Pop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bubble Pluck Pop"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.2635 b_lvl=0.2788 cut=0.4425 amp_a=0.0000 amp_d=0.3555
amp_s=0.0000 amp_r=0.2005 drift=0.3035 dl_mix=0.2753 rv_mix=0.1699 m1_len=0.1429 m1_time=0.3725
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2662 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7585

[Sugar Rush Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sugar Rush Arp"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2536 b_semi=0.6458 b_lvl=0.4413 cut=0.5546 amp_a=0.0000
amp_d=0.2557 amp_s=0.0000 amp_r=0.2441 drift=0.2966 dl_mix=0.1668 rv_mix=0.1515 m1_len=0.1429
m1_time=0.3132 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3587
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8342

[Autotune Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Autotune Stab"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2539 b_lvl=0.3980 cut=0.5718 amp_a=0.0000 amp_d=0.4284
amp_s=0.0164 amp_r=0.1515 drift=0.3403 dl_mix=0.1805 rv_mix=0.2777 m1_len=0.1429 m1_time=0.3748
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2772 m1_x2=0.6000
m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8100

[Gum Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gum Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.1569 b_semi=0.7500 b_lvl=0.0783 sub=0.5610 cut=0.5387
res=0.2101 drive=0.3467 amp_r=0.1840 drift=0.1550 rv_mix=0.0332

[Pitched Vox Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pitched Vox Lead"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3301 ftype=0.5000 cut=0.6735 res=0.4242 amp_a=0.3078
amp_r=0.5382 drift=0.2705 out=0.8376 ch_mix=0.4097 rv_mix=0.4323

[Nightcore Saw]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nightcore Saw"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.4292 b_wave=0.5714 b_semi=0.6458 b_lvl=0.4932 cut=0.8990
res=0.2301 amp_a=0.0000 amp_r=0.2154 drift=0.2614 dl_mix=0.2238 rv_mix=0.2484

[Crash Pad Hyper]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Crash Pad Hyper"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.5365 b_lvl=0.2962 cut=0.7591 amp_a=0.3791 amp_r=0.4852
drift=0.2107 ch_mix=0.2498 rv_mix=0.5372 rv_size=0.7837

[Glitter Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glitter Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=1.0000 b_lvl=0.2677 mode=0.4000 amt=0.3300
cut=0.8636 amp_a=0.0000 amp_d=0.7269 amp_s=0.0000 amp_r=0.5049 drift=0.3378 rv_mix=0.3468

[Hyper 808]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hyper 808"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.6705 drive=0.3570 amp_a=0.0000 amp_d=0.3813
amp_s=0.0000 amp_r=0.1500 drift=0.1964 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2731
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8176

[Rainbow Chord Pop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rainbow Chord Pop"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3788 b_semi=0.7500 b_lvl=0.2018 cut=0.4816 amp_a=0.0000
amp_d=0.4448 amp_s=0.0294 amp_r=0.2291 drift=0.3280 dl_mix=0.1855 rv_mix=0.1689 m1_len=0.1429
m1_time=0.3127 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3855
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7757

[Deep House Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep House Chord"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2577 b_semi=0.7500 b_lvl=0.2084 cut=0.3828 amp_a=0.0000
amp_d=0.3220 amp_s=0.1914 amp_r=0.1927 drift=0.3039 ch_mix=0.1349 dl_mix=0.1502 rv_mix=0.2412
m1_len=0.1429 m1_time=0.3147 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.4200 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8280

[Warm Organ Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Warm Organ Stab"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.4447 sub=0.4146 cut=0.6670
amp_s=1.0000 amp_r=0.1726 drift=0.3111 ch_mix=0.1004 rv_mix=0.2102

[Rolling Deep Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rolling Deep Bass"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.2826 b_semi=0.7500 b_lvl=0.2507 sub=0.4198 cut=0.4939
res=0.3627 drive=0.3059 amp_r=0.1284 drift=0.1941 ch_mix=0.2277 rv_mix=0.0220

[Sub Pulse Deep]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sub Pulse Deep"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.2943 b_semi=0.7500 b_lvl=0.2001 sub=0.4988 cut=0.4894
res=0.3801 drive=0.3268 amp_r=0.1281 drift=0.2645 ch_mix=0.2202 rv_mix=0.0111

[Dub Stab Deep]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dub Stab Deep"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.2899 b_semi=0.7500 b_lvl=0.2341 cut=0.3674 amp_a=0.0000
amp_d=0.4368 amp_s=0.0428 amp_r=0.1531 drift=0.2711 ch_mix=0.1898 dl_mix=0.1939 rv_mix=0.2995
m1_len=0.1429 m1_time=0.3281 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.4272 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8160

[Velvet Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Velvet Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.5058 b_lvl=0.3015 cut=0.4910 amp_a=0.4790 amp_r=0.4787
drift=0.3422 ch_mix=0.1634 rv_mix=0.4159 rv_size=0.7156

[Rhodes House]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rhodes House"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1536 cut=0.5111 amp_a=0.0000
amp_d=0.6528 amp_s=0.3049 amp_r=0.2510 drift=0.3487 ch_mix=0.1659 rv_mix=0.1545

[Pluck Chord Deep]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Chord Deep"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.4439 b_semi=0.7500 b_lvl=0.2740 cut=0.4236 amp_a=0.0000
amp_d=0.2920 amp_s=0.0000 amp_r=0.1606 drift=0.1914 ch_mix=0.2062 dl_mix=0.3197 rv_mix=0.2244
m1_len=0.1429 m1_time=0.3723 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.2671 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8196

[Late Night Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Late Night Pad"
type = prism
a_wave=0.4286 a_uni=0.8333 a_det=0.3608 b_semi=0.6458 b_lvl=0.2410 cut=0.5109 amp_a=0.4422
amp_r=0.4724 drift=0.1988 ch_mix=0.1243 rv_mix=0.3610 rv_size=0.7741

[Piano Stab Italo]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Piano Stab Italo"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.3207 cut=0.6568 amp_a=0.0000
amp_d=0.6337 amp_s=0.2784 amp_r=0.3276 drift=0.2050 ch_mix=0.1449 rv_mix=0.1633

[Chord Smear House]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chord Smear House"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3178 b_semi=0.6458 b_lvl=0.3709 cut=0.3989 amp_a=0.0000
amp_d=0.4261 amp_s=0.1636 amp_r=0.1631 drift=0.3226 ch_mix=0.1493 dl_mix=0.1954 rv_mix=0.2980
m1_len=0.1429 m1_time=0.3484 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3849 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8215

[Deep Lead Whisper]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Lead Whisper"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3323 b_wave=0.5714 b_semi=0.6458 b_lvl=0.3933 cut=0.7445
res=0.2762 amp_a=0.0000 amp_r=0.2455 glide=0.2000 drift=0.1584 ch_mix=0.1472 dl_mix=0.2422
rv_mix=0.1942

[Disco Strings Lush]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Strings Lush"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4237 b_wave=0.5714 b_lvl=0.3394 cut=0.6991 res=0.2885
amp_a=0.0000 amp_r=0.2072 glide=0.1000 drift=0.3086 ph_mix=0.1114 dl_mix=0.1963 rv_mix=0.1858

[Funky Clav Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Funky Clav Stab"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2649 cut=0.7309 amp_a=0.0000
amp_d=0.6161 amp_s=0.2322 amp_r=0.2521 drift=0.1815 ph_mix=0.2315 ch_mix=0.1625 rv_mix=0.1693

[Octave Disco Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Octave Disco Bass"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.1732 b_lvl=0.0858 sub=0.5145 cut=0.5425 res=0.2235
drive=0.1607 amp_r=0.2111 drift=0.2193 ph_mix=0.1796 rv_mix=0.0323

[Philly Strings]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Philly Strings"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4641 b_wave=0.5714 b_semi=0.7500 b_lvl=0.2902 cut=0.6541
res=0.1910 amp_a=0.0000 amp_r=0.2509 glide=0.2000 drift=0.3166 ph_mix=0.1037 dl_mix=0.1852
rv_mix=0.2799

[Guitar Chop Disco]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Guitar Chop Disco"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.3072 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4928 cut=0.7011
res=0.1846 amp_a=0.0000 amp_r=0.2231 glide=0.2000 drift=0.2327 ph_mix=0.1949 dl_mix=0.1315
rv_mix=0.1924

[Brass Section Disco]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brass Section Disco"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4003 b_wave=0.2857 b_lvl=0.3129 cut=0.7278 res=0.2674
amp_a=0.0000 amp_r=0.2046 glide=0.1000 drift=0.1878 ph_mix=0.1098 dl_mix=0.2205 rv_mix=0.2719

[Disco Lead Whistle]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Lead Whistle"
type = prism
a_wave=0.4286 a_uni=0.3333 a_det=0.4680 b_wave=0.2857 b_lvl=0.3585 cut=0.7342 res=0.2322
amp_a=0.0000 amp_r=0.2949 glide=0.2000 drift=0.3363 ph_mix=0.1731 dl_mix=0.2119 rv_mix=0.1673

[Quelbrin Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Quelbrin Arp"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4120 b_semi=0.6458 b_lvl=0.4268 cut=0.4781 amp_a=0.0000
amp_d=0.3399 amp_s=0.0000 amp_r=0.1689 drift=0.3368 ph_mix=0.1541 dl_mix=0.1564 rv_mix=0.1721
m1_len=0.1429 m1_time=0.3132 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.4438 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7753

[Nu Disco Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nu Disco Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.3973 b_semi=0.6458 b_lvl=0.2481 cut=0.5900 amp_a=0.3767
amp_r=0.5174 drift=0.1849 ph_mix=0.1511 ch_mix=0.3364 rv_mix=0.4093 rv_size=0.7650

[Slap Bass Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Slap Bass Synth"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.2873 b_semi=0.7500 b_lvl=0.0838 sub=0.3732 cut=0.4601
res=0.2225 drive=0.2924 amp_r=0.1842 drift=0.3282 ph_mix=0.2142 rv_mix=0.0324

[Glitter Keys Disco]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Glitter Keys Disco"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2139 cut=0.6790 amp_a=0.0000
amp_d=0.5361 amp_s=0.2319 amp_r=0.3470 drift=0.2373 ph_mix=0.2046 ch_mix=0.0685 rv_mix=0.2250

[Disco Chord Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Disco Chord Stab"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3417 b_semi=0.7500 b_lvl=0.4160 cut=0.4693 amp_a=0.0000
amp_d=0.3169 amp_s=0.1318 amp_r=0.1649 drift=0.3154 ph_mix=0.1757 dl_mix=0.1851 rv_mix=0.1515
m1_len=0.1429 m1_time=0.3047 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3315 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8466

[Eurodance Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Eurodance Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3350 b_wave=0.5714 b_semi=0.7500 b_lvl=0.3750 cut=0.7667
res=0.2034 amp_a=0.0000 amp_r=0.3101 glide=0.2000 drift=0.1597 dl_mix=0.1463 rv_mix=0.2015

[Rave Piano Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rave Piano Stab"
type = prism
a_wave=0.1429 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1795 cut=0.6532 amp_a=0.0000
amp_d=0.5663 amp_s=0.3261 amp_r=0.2674 drift=0.1923 ch_mix=0.1802 rv_mix=0.2832

[Dance Pad Anthem]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Pad Anthem"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4517 b_lvl=0.3671 cut=0.6149 amp_a=0.3686 amp_r=0.4144
drift=0.1529 ch_mix=0.3439 rv_mix=0.4017 rv_size=0.8710

[Piano House Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Piano House Chord"
type = prism
a_wave=0.2857 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2925 cut=0.6133 amp_a=0.0000
amp_d=0.6811 amp_s=0.2878 amp_r=0.3486 drift=0.3364 ch_mix=0.0414 rv_mix=0.2507

[Dance Bass Pump]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Bass Pump"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.2324 b_semi=0.7500 b_lvl=0.0312 sub=0.5199 cut=0.4125
res=0.3556 drive=0.3987 amp_r=0.1808 drift=0.2286 rv_mix=0.0441

[Rave Organ Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rave Organ Stab"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.6254 sub=0.4126 cut=0.7677
amp_s=1.0000 amp_r=0.1535 drift=0.1965 ch_mix=0.3429 rv_mix=0.2672

[Club Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Club Pluck"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4393 b_semi=0.6458 b_lvl=0.2186 cut=0.4610 amp_a=0.0000
amp_d=0.2939 amp_s=0.0000 amp_r=0.1539 drift=0.2029 dl_mix=0.3111 rv_mix=0.2016 m1_len=0.1429
m1_time=0.3004 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3811
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8263

[Euro Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Euro Arp"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.4471 b_semi=0.6458 b_lvl=0.4062 cut=0.3895 amp_a=0.0000
amp_d=0.2828 amp_s=0.0000 amp_r=0.2315 drift=0.2024 dl_mix=0.2442 rv_mix=0.2974 m1_len=0.1429
m1_time=0.3936 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3722
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7816

[Diva Lead Synth]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Diva Lead Synth"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.4397 b_wave=0.2857 b_semi=0.6458 b_lvl=0.3637 cut=0.7847
res=0.3112 amp_a=0.0000 amp_r=0.2752 drift=0.3318 dl_mix=0.1833 rv_mix=0.2648

[Hands Up Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Hands Up Lead"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3383 b_wave=0.5714 b_semi=0.6458 b_lvl=0.4578 cut=0.7025
res=0.1951 amp_a=0.0000 amp_r=0.2742 glide=0.2000 drift=0.2746 dl_mix=0.1413 rv_mix=0.2790

[Bounce Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Bounce Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.2874 b_lvl=0.2099 sub=0.4234 cut=0.4480 res=0.3326
drive=0.1781 amp_r=0.1562 drift=0.1774 rv_mix=0.0253

[Dance Whistle]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dance Whistle"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4203 b_wave=0.2857 b_semi=0.7500 b_lvl=0.2535 cut=0.6616
res=0.2341 amp_a=0.0000 amp_r=0.2751 drift=0.1971 dl_mix=0.1862 rv_mix=0.2908

[Big Room Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Big Room Lead"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3990 b_wave=0.2857 b_semi=0.6458 b_lvl=0.4254 cut=0.6750
res=0.3043 amp_a=0.0000 amp_r=0.2656 drift=0.3230 dl_mix=0.1510 rv_mix=0.2962

[Festival Supersaw]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Festival Supersaw"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3681 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4128 cut=0.8007
res=0.1696 amp_a=0.0000 amp_r=0.2400 glide=0.2000 drift=0.2885 dl_mix=0.1499 rv_mix=0.1978

[Future Bass Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Future Bass Chord"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.2873 b_semi=0.7500 b_lvl=0.2684 cut=0.4406 amp_a=0.0000
amp_d=0.3321 amp_s=0.1491 amp_r=0.2471 drift=0.1542 dl_mix=0.1991 rv_mix=0.2739 m1_len=0.1429
m1_time=0.3728 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3285
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8499

[Drop Growl Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Drop Growl Bass"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.1759 b_semi=0.7500 b_lvl=0.1241 sub=0.3575 cut=0.4954
res=0.3806 drive=0.1592 amp_r=0.1352 drift=0.2715 rv_mix=0.0414

[Riser Sweep EDM]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Riser Sweep EDM"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3436 b_wave=0.2857 b_semi=0.6458 b_lvl=0.2989 cut=0.6825
res=0.2445 amp_a=0.0000 amp_r=0.2765 glide=0.1000 drift=0.2378 dl_mix=0.1540 rv_mix=0.2621

[Pluck Lead Drop]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Pluck Lead Drop"
type = prism
a_wave=0.2857 a_uni=0.3333 a_det=0.3460 b_semi=0.6458 b_lvl=0.2002 cut=0.4001 amp_a=0.0000
amp_d=0.2958 amp_s=0.0000 amp_r=0.2130 drift=0.2926 dl_mix=0.2616 rv_mix=0.2190 m1_len=0.1429
m1_time=0.3352 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3713
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8342

[Progressive Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Progressive Pad"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4152 b_semi=0.6458 b_lvl=0.4484 cut=0.7039 amp_a=0.3805
amp_r=0.4653 drift=0.1826 ch_mix=0.3675 rv_mix=0.3811 rv_size=0.7216

[Anthem Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Anthem Stab"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.3954 b_semi=0.7500 b_lvl=0.2362 cut=0.3616 amp_a=0.0000
amp_d=0.3407 amp_s=0.1919 amp_r=0.1592 drift=0.2682 dl_mix=0.1981 rv_mix=0.1644 m1_len=0.1429
m1_time=0.3024 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.3486
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7806

[Sidechain Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sidechain Pad"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3674 b_semi=0.6458 b_lvl=0.2036 cut=0.6317 amp_a=0.4749
amp_r=0.4661 l1_rate=0.6000 l1_shp=0.7500 drift=0.3229 ch_mix=0.2907 rv_mix=0.4712
rv_size=0.8506 x_l1amp=0.3000

[Chain Bass EDM]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chain Bass EDM"
type = prism
a_wave=0.5714 a_uni=0.0000 a_det=0.2877 b_lvl=0.0352 sub=0.5083 cut=0.5467 res=0.3432
drive=0.2432 amp_r=0.1886 drift=0.3072 rv_mix=0.0313

[Brostep Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Brostep Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4821 b_wave=0.2857 b_semi=0.6458 b_lvl=0.3868 cut=0.6694
res=0.2813 amp_a=0.0000 amp_r=0.2848 glide=0.1000 drift=0.1954 dl_mix=0.1470 rv_mix=0.2770

[EDM Pluck Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "EDM Pluck Arp"
type = prism
a_wave=0.5714 a_uni=0.1667 a_det=0.4335 b_semi=0.7500 b_lvl=0.3266 cut=0.4826 amp_a=0.0000
amp_d=0.3466 amp_s=0.0000 amp_r=0.2368 drift=0.1818 dl_mix=0.2529 rv_mix=0.2334 m1_len=0.1429
m1_time=0.3363 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2994
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8214

[Industrial Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Industrial Bass"
type = prism
a_wave=0.2857 a_uni=0.0000 a_det=0.1569 b_semi=0.7500 b_lvl=0.0199 sub=0.4631 cut=0.5259
res=0.3294 drive=0.5822 amp_r=0.1404 drift=0.3356 rv_mix=0.0593

[Metal Clang Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Metal Clang Lead"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.3090 b_wave=0.5714 b_semi=0.6458 b_lvl=0.4954 cut=0.7841
res=0.3085 drive=0.5675 amp_a=0.0000 amp_r=0.2860 glide=0.1000 drift=0.2196 dl_mix=0.1683
rv_mix=0.1550

[Machine Drone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Machine Drone"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.4261 b_semi=0.6458 b_lvl=0.3581 hum=0.3190 cut=0.5890
drive=0.6123 amp_a=0.4936 amp_r=0.4501 drift=0.2374 ch_mix=0.2488 rv_mix=0.4437 rv_size=0.8351

[Rust Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Rust Pad"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.4985 b_lvl=0.2317 cut=0.6440 drive=0.6464 amp_a=0.3324
amp_r=0.5673 drift=0.2928 ch_mix=0.2217 rv_mix=0.4920 rv_size=0.8859

[Factory Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Factory Stab"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4355 b_semi=0.7500 b_lvl=0.2543 cut=0.3598 drive=0.6807
amp_a=0.0000 amp_d=0.3590 amp_s=0.0916 amp_r=0.2004 drift=0.2494 dl_mix=0.1930 rv_mix=0.2650
m1_len=0.1429 m1_time=0.3817 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3882 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8469

[Noise Seq Industrial]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Noise Seq Industrial"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3179 b_semi=0.7500 b_lvl=0.4433 cut=0.4992 drive=0.5546
amp_a=0.0000 amp_d=0.3608 amp_s=0.0000 amp_r=0.2010 drift=0.3261 dl_mix=0.3085 rv_mix=0.2012
m1_len=0.1429 m1_time=0.3204 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.4025 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8393

[Distorted Kick Tone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Distorted Kick Tone"
type = prism
a_wave=0.0000 a_uni=0.0000 sub=0.0000 cut=0.5416 drive=0.6345 amp_a=0.0000 amp_d=0.3823
amp_s=0.0000 amp_r=0.1500 drift=0.2178 out=0.8500 rv_mix=0.0000 m1_len=0.0714 m1_time=0.2593
m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.1500 m1_y1=0.3000 m1_x2=1.0000
m1_y2=0.0000 x_m1pit=0.8598

[Gnash Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Gnash Lead"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4791 b_wave=0.2857 b_semi=0.7500 b_lvl=0.4647 cut=0.7384
res=0.1939 drive=0.5557 amp_a=0.0000 amp_r=0.2495 glide=0.1000 drift=0.2374 dl_mix=0.2231
rv_mix=0.2406

[Grinder Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Grinder Arp"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2894 b_semi=0.7500 b_lvl=0.4064 cut=0.4390 drive=0.4835
amp_a=0.0000 amp_d=0.2559 amp_s=0.0000 amp_r=0.1765 drift=0.1877 dl_mix=0.3167 rv_mix=0.1857
m1_len=0.1429 m1_time=0.3865 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3284 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8080

[Concrete Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Concrete Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.5251 b_lvl=0.3173 cut=0.5846 drive=0.6697 amp_a=0.4298
amp_r=0.4023 drift=0.2524 ch_mix=0.1876 rv_mix=0.4333 rv_size=0.7127

[Ring Mod Machine]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Ring Mod Machine"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4795 b_wave=0.2857 b_lvl=0.3667 cut=0.7024 res=0.2145
drive=0.6094 amp_a=0.0000 amp_r=0.2036 glide=0.2000 drift=0.1984 dl_mix=0.2234 rv_mix=0.2045

[Cold Steel Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cold Steel Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2986 mode=0.4000 amt=0.5274
cut=0.8766 drive=0.6421 amp_a=0.0000 amp_d=0.6837 amp_s=0.0000 amp_r=0.6154 drift=0.2232
rv_mix=0.4266

[Deep Space Drone]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Deep Space Drone"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4427 b_lvl=0.2741 hum=0.4279 cut=0.6566 amp_a=0.4709
amp_r=0.4414 drift=0.3350 ch_mix=0.3947 rv_mix=0.3871 rv_size=0.8797

[Nebula Wash]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Nebula Wash"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.4039 b_semi=0.7500 b_lvl=0.2795 cut=0.6211 amp_a=0.4975
amp_r=0.5542 drift=0.2015 ch_mix=0.2470 rv_mix=0.5212 rv_size=0.7600

[Orbit Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Orbit Pad"
type = prism
a_wave=0.2857 a_uni=0.8333 a_det=0.4874 b_lvl=0.2564 cut=0.6023 amp_a=0.4351 amp_r=0.5217
drift=0.1949 ch_mix=0.2995 rv_mix=0.4634 rv_size=0.7588

[Cosmic Choir]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Cosmic Choir"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.4063 ftype=0.5000 cut=0.6134 res=0.4076 amp_a=0.3004
amp_r=0.4489 drift=0.3084 out=0.8658 ch_mix=0.4067 rv_mix=0.4896

[Event Horizon]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Event Horizon"
type = prism
a_wave=0.5714 a_uni=0.5000 a_det=0.3940 b_semi=0.6458 b_lvl=0.2889 cut=0.7060 amp_a=0.3278
amp_r=0.4965 drift=0.2542 ch_mix=0.2937 rv_mix=0.4002 rv_size=0.7803

[Aurora Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Aurora Pad"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3800 b_semi=0.7500 b_lvl=0.2452 cut=0.7125 amp_a=0.3482
amp_r=0.5924 drift=0.1864 ch_mix=0.2391 rv_mix=0.4572 rv_size=0.8637

[Solar Wind]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Solar Wind"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.5129 b_semi=0.6458 b_lvl=0.4226 cut=0.6670 amp_a=0.3781
amp_r=0.5883 drift=0.3482 ch_mix=0.2849 rv_mix=0.3697 rv_size=0.7277

[Zero Gravity]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Zero Gravity"
type = prism
a_wave=0.5714 a_uni=0.8333 a_det=0.4983 b_lvl=0.3646 cut=0.6400 amp_a=0.4645 amp_r=0.5460
drift=0.2782 ch_mix=0.3550 rv_mix=0.3740 rv_size=0.7240

[Crystal Cave]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Crystal Cave"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.5070 b_semi=0.7500 b_lvl=0.4451 cut=0.5767 amp_a=0.4999
amp_r=0.5960 drift=0.2967 ch_mix=0.2648 rv_mix=0.5257 rv_size=0.8689

[Satellite Ping]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Satellite Ping"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.2198 mode=0.4000 amt=0.5296
cut=0.8818 amp_a=0.0000 amp_d=0.6434 amp_s=0.0000 amp_r=0.6203 drift=0.2572 rv_mix=0.4460

[Interstellar Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Interstellar Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=1.0000 b_lvl=0.1775 mode=0.4000 amt=0.4340
cut=0.8234 amp_a=0.0000 amp_d=0.6714 amp_s=0.0000 amp_r=0.5959 drift=0.1966 rv_mix=0.3339

[Dark Matter]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dark Matter"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3658 b_semi=0.7500 b_lvl=0.3789 cut=0.7144 amp_a=0.4990
amp_r=0.4215 drift=0.3064 ch_mix=0.2870 rv_mix=0.3810 rv_size=0.7129

[Stellar Swell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Stellar Swell"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4313 b_semi=0.7500 b_lvl=0.2999 cut=0.5042 amp_a=0.4342
amp_r=0.4234 drift=0.1986 ch_mix=0.3898 rv_mix=0.4338 rv_size=0.7325

[Lunar Surface]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Lunar Surface"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.4509 b_semi=0.6458 b_lvl=0.3585 cut=0.5016 amp_a=0.4054
amp_r=0.4120 drift=0.2799 ch_mix=0.2988 rv_mix=0.4712 rv_size=0.8471

[Neon Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Neon Lead"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3550 b_wave=0.5714 b_semi=0.6458 b_lvl=0.4923 cut=0.6246
res=0.1547 amp_a=0.0000 amp_r=0.2599 glide=0.2000 drift=0.3166 ch_mix=0.3161 dl_mix=0.2957
rv_mix=0.1697

[Outrun Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Outrun Bass"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.1119 b_lvl=0.0648 sub=0.3804 cut=0.5474 res=0.3305
drive=0.2565 amp_r=0.1275 drift=0.3256 ch_mix=0.3451 rv_mix=0.0457

[Retrowave Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Retrowave Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.5255 b_semi=0.7500 b_lvl=0.4002 cut=0.5087 amp_a=0.4495
amp_r=0.4334 drift=0.2872 ch_mix=0.4689 rv_mix=0.3947 rv_size=0.7405

[Sunset Arp]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Sunset Arp"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.2606 b_semi=0.6458 b_lvl=0.2165 cut=0.3960 amp_a=0.0000
amp_d=0.2616 amp_s=0.0000 amp_r=0.2158 drift=0.3114 ch_mix=0.3223 dl_mix=0.1726 rv_mix=0.1621
m1_len=0.1429 m1_time=0.3172 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3719 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7895

[Eighties Brass Stab]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Eighties Brass Stab"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4381 b_semi=0.7500 b_lvl=0.2930 cut=0.3705 amp_a=0.0000
amp_d=0.4370 amp_s=0.0496 amp_r=0.2346 drift=0.3162 ch_mix=0.3274 dl_mix=0.1639 rv_mix=0.1777
m1_len=0.1429 m1_time=0.3968 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3445 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7948

[Night Drive Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Night Drive Lead"
type = prism
a_wave=0.5714 a_uni=0.6667 a_det=0.3156 b_wave=0.2857 b_semi=0.6458 b_lvl=0.2758 cut=0.7731
res=0.2511 amp_a=0.0000 amp_r=0.2255 glide=0.1000 drift=0.1946 ch_mix=0.3387 dl_mix=0.2691
rv_mix=0.2292

[Chrome Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chrome Pad"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4605 b_lvl=0.2511 cut=0.5300 amp_a=0.4818 amp_r=0.5776
drift=0.3392 ch_mix=0.3017 rv_mix=0.3555 rv_size=0.8000

[Synthwave Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Synthwave Pluck"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.4071 b_semi=0.6458 b_lvl=0.3306 cut=0.3805 amp_a=0.0000
amp_d=0.3468 amp_s=0.0000 amp_r=0.1641 drift=0.3388 ch_mix=0.3414 dl_mix=0.1589 rv_mix=0.1323
m1_len=0.1429 m1_time=0.3156 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.4405 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.7879

[Arcade Bass]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Arcade Bass"
type = prism
a_wave=0.4286 a_uni=0.1667 a_det=0.1304 b_semi=0.7500 b_lvl=0.0485 sub=0.4838 cut=0.4080
res=0.1791 drive=0.3798 amp_r=0.1747 drift=0.2410 ch_mix=0.3473 rv_mix=0.0197

[Miami Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Miami Chord"
type = prism
a_wave=0.2857 a_uni=0.6667 a_det=0.4125 b_lvl=0.2727 cut=0.3922 amp_a=0.0000 amp_d=0.3613
amp_s=0.0398 amp_r=0.1592 drift=0.3385 ch_mix=0.4474 dl_mix=0.1847 rv_mix=0.2532 m1_len=0.1429
m1_time=0.3024 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.2707
m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8270

[Dustmorel]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Dustmorel"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.3503 b_wave=0.5714 b_lvl=0.4198 noise=0.0513 noise_c=0.8000
cut=0.6316 res=0.3365 amp_a=0.0000 amp_r=0.2082 glide=0.2000 drift=0.6730 dl_mix=0.2175
rv_mix=0.2023

[Vinyl Pad]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Vinyl Pad"
type = prism
a_wave=0.4286 a_uni=0.6667 a_det=0.3769 b_semi=0.7500 b_lvl=0.2757 noise=0.0664 noise_c=0.8000
cut=0.5028 amp_a=0.4010 amp_r=0.5551 drift=0.6840 ch_mix=0.1996 rv_mix=0.4563 rv_size=0.8541

[Chill Keys]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Chill Keys"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.3136 noise=0.0380 noise_c=0.8000
cut=0.4856 amp_a=0.0000 amp_d=0.5006 amp_s=0.2566 amp_r=0.2933 drift=0.6209 ch_mix=0.1262
rv_mix=0.2669

[Tape Pluck]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Tape Pluck"
type = prism
a_wave=0.2857 a_uni=0.1667 a_det=0.3162 b_semi=0.7500 b_lvl=0.3842 noise=0.0342 noise_c=0.8000
cut=0.3867 amp_a=0.0000 amp_d=0.3531 amp_s=0.0000 amp_r=0.2200 drift=0.6056 dl_mix=0.2696
rv_mix=0.1943 m1_len=0.1429 m1_time=0.3796 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000
m1_y0=1.0000 m1_x1=0.2500 m1_y1=0.4124 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000
x_m1cut=0.7750

[Lo-Fi Bell]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Lo-Fi Bell"
type = prism
a_wave=0.0000 a_uni=0.0000 b_wave=0.0000 b_semi=0.7500 b_lvl=0.1853 mode=0.4000 amt=0.5256
noise=0.0473 noise_c=0.8000 cut=0.7597 amp_a=0.0000 amp_d=0.6849 amp_s=0.0000 amp_r=0.5582
drift=0.5108 rv_mix=0.4307

[Mellow Sub]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Mellow Sub"
type = prism
a_wave=0.4286 a_uni=0.0000 a_det=0.1047 b_semi=0.7500 b_lvl=0.2361 sub=0.4012 noise=0.0644
noise_c=0.8000 cut=0.3312 res=0.1684 drive=0.2908 amp_r=0.1450 drift=0.5409 rv_mix=0.0044

[Warm Wobble Lead]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Warm Wobble Lead"
type = prism
a_wave=0.4286 a_uni=0.5000 a_det=0.4631 b_wave=0.2857 b_semi=0.6458 b_lvl=0.4988 noise=0.0337
noise_c=0.8000 cut=0.5520 res=0.1525 amp_a=0.0000 amp_r=0.2974 glide=0.1000 drift=0.5850
dl_mix=0.1937 rv_mix=0.2596

[Late Study Chord]
# Zunt Prism patch - edit freely; load from the Parameters tab
name = "Late Study Chord"
type = prism
a_wave=0.2857 a_uni=0.5000 a_det=0.4320 b_lvl=0.4033 noise=0.0339 noise_c=0.8000 cut=0.3399
amp_a=0.0000 amp_d=0.4331 amp_s=0.0320 amp_r=0.1898 drift=0.5301 dl_mix=0.1883 rv_mix=0.2161
m1_len=0.1429 m1_time=0.3309 m1_loop=0.0000 m1_int=0.5000 m1_x0=0.0000 m1_y0=1.0000 m1_x1=0.2500
m1_y1=0.3434 m1_x2=0.6000 m1_y2=0.1000 m1_x3=1.0000 m1_y3=0.0000 x_m1cut=0.8145

)bank";
// clang-format on

}  // namespace

// Hands out the bank as one unparsed block, so splitting it into patches is up to the caller. A
// patch starts with its name in square brackets, followed by a # line, the quoted name, the type,
// and key=value pairs that wrap freely over several lines. Patches list only some of the keys:
// Rolling Bass has no amp_a, for instance, so a reader must start from a full set of defaults.
// Values are 0..1 with four decimals, which is why choices need rounding: scale=0.0667 × 15 =
// 1.0005 selects index 1, 19 equal steps, in prism_tuning_from.
std::string_view prism_bank_text() {
    // The view points into a string literal, so nothing is copied and it stays valid for the whole
    // run. The raw literal lets the patches hold quotes and line breaks unescaped, but its text
    // must not contain the closing sequence of parenthesis, bank and quote, which would end it
    // early. The text begins directly with the first bracketed name and ends with an empty line
    // after the last patch.
    return kPrismBankText;
}

}  // namespace zunt::daw::dsp

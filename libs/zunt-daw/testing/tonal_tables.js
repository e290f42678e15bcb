// Prints, as one line of JSON, what the npm package tonal (found through NODE_PATH) says of the
// chord symbols and key tonics named on the command line: argv[2] is a JSON list of chord
// suffixes, argv[3] a JSON list of [tonic name, minor] pairs. Chords give their intervals in
// semitones above the root; keys give their signature ("bbb", "##", "").
const { Chord, Interval, Key } = require('tonal');
const suffixes = JSON.parse(process.argv[2]);
const keys = JSON.parse(process.argv[3]);
const chords = suffixes.map((s) => {
  const c = Chord.get('C' + s);
  return c.empty ? null : c.intervals.map((i) => Interval.semitones(i));
});
const signatures = keys.map(([tonic, minor]) =>
  (minor ? Key.minorKey(tonic) : Key.majorKey(tonic)).keySignature);
console.log(JSON.stringify({ chords, signatures }));

/*
 * Holds the two fixed sentence lists that the evaluation has spoken and then scored. Callers get
 * references to lists built once and never changed. A sentence's position is part of the result,
 * since SpeakWithFestival puts the index into the name of its recording: adding at the end keeps
 * the earlier names, inserting shifts them.
 */
#include "lipsync/eval_sentences.h"

namespace Tavora::Tool {

// Chosen with --set development. Each sentence has at least one p, b or m, so every recording has
// something to offer the bilabial figure; keep that when replacing one.
const std::vector<std::string>& DevelopmentSentences() {
    // Built on the first call and kept until the program ends, so main can hold the reference
    // through all voices and modes.
    static const std::vector<std::string> sentences{
        "The big map of Boston was pinned beside my bed.",
        "Please bring me the blue plate from the top shelf.",
        "A warm wind moved over the quiet fields at noon.",
        "She found five old coins buried under the porch.",
        "My brother keeps his bicycle in the basement.",
        "The children laughed while the puppy chased its tail.",
        "We should meet at the museum before it opens.",
        "Thick fog rolled across the harbour all morning.",
        "He poured hot soup into a bowl and sat down.",
        "Every evening the baker sells the last loaves cheaply.",
        "The judge asked the witness to repeat the answer.",
        "Bright lamps hung above the market in long rows.",
        "Move the boxes of paper beneath the window, please.",
        "Our neighbour plays the violin when it rains.",
        "A small boat drifted past the rocks at sunset.",
        "Maybe the mayor will open the bridge by Monday.",
        "The pilot checked the maps once more before take off.",
        "Fresh bread and butter make a simple breakfast.",
        "The teacher wrote seven words on the board.",
        "Bob bought a bag of plums at the farm stand.",
    };
    return sentences;
}

// The default set of the evaluation. Changing a sentence changes the figures, so results from
// before and after no longer compare, and --check may pass or fail for that reason alone.
const std::vector<std::string>& EvaluationSentences() {
    // These 24 sentences in two voices make 48 recordings, and four modes bring that to 192
    // evaluations, so each added sentence costs eight more.
    static const std::vector<std::string> sentences{
        "The museum opens at nine every Monday morning.",
        "Put the pumpkin pie back in the oven for a minute.",
        "A thin layer of ice covered the pond by morning.",
        "The girls shared a bag of apples on the bus.",
        "My mother grows mint and basil by the back door.",
        "Birds gathered on the wire before the storm.",
        "He tapped the microphone and began to speak.",
        "The path through the woods was muddy after the rain.",
        "We packed our bags and left before dawn.",
        "Ten people waited patiently outside the bank.",
        "The old clock in the hall stopped at midnight.",
        "Bees buzzed among the purple flowers in the meadow.",
        "Please remember to bring your umbrella tomorrow.",
        "The boy kicked the ball over the garden wall.",
        "Smoke rose slowly from the chimney of the cabin.",
        "A famous painter lived in that white house.",
        "They built a bridge of stone across the river.",
        "The map shows a path between the two mountains.",
        "Maria placed the plates carefully on the table.",
        "Cold water splashed over the edge of the boat.",
        "The band played music in the park until late.",
        "Mike jumped up when the phone rang twice.",
        "You can buy a warm blanket at the shop by the mill.",
        "Members of the club meet every month in March.",
    };
    return sentences;
}

}  // namespace Tavora::Tool

# Pinned sources of llama.cpp and whisper.cpp (npm packages that carry them) and their sha1.
LLAMA_NPM="node-llama-cpp@3.21.1"
LLAMA_NPM_SHA1="f7579ace3d45c8e93856cebbd8671fa43c2eef1b"
WHISPER_NPM="@fugood/whisper.node@1.1.3"
WHISPER_NPM_SHA1="2eaf28479c86d37cd63200aa43252bff576a76de"
# Bump when the way the cache is built changes, so old caches are not reused.
DEPS_RECIPE="native-shared-2"

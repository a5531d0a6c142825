# Writes the pins header of the generated test models: cmake -DMODELS=<folder>
# -DTEMPLATE=<model_pins.h.in> -DOUTPUT=<header> -P write_test_pins.cmake
file(SHA256 "${MODELS}/segmentation.onnx" PIN_SEGMENTATION)
file(SHA256 "${MODELS}/embedding.onnx" PIN_EMBEDDING)
string(SUBSTRING "${PIN_SEGMENTATION}" 0 12 seg)
string(SUBSTRING "${PIN_EMBEDDING}" 0 12 emb)
set(PIN_MODEL_VERSION "seg-${seg}+emb-${emb}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)

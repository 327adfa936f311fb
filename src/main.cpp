#include "start_up.hpp"

int main() { quillora::start_up(); }

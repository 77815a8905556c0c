namespace vistorn::imaging {}
